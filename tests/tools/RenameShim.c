/* Preloaded into jitterloom-render by the commit tests (LD_PRELOAD), so a
 * signal or a failure lands on one chosen rename or fsync, every run alike,
 * where no timing from outside could aim it.
 *
 * JITTERLOOM_SHIM_RULES holds rules separated by ';', each
 * "function,call,action,value":
 *   function  rename (the renameat call that renames a file in its folder,
 *             held open) or fsync
 *   call      which call of that function it acts on, counting from 1
 *   action    before  sends the process signal `value`, then makes the call
 *             after   makes the call, then sends the process signal `value`
 *             fail    returns -1 with errno `value` without making the call
 * Several rules may name one call; they act in the order given.
 * JITTERLOOM_SHIM_LOG names a file that gets each rule's text, one a line,
 * as the rule acts: a test then knows the call it aimed at did happen.
 * With no rules set, both calls pass straight through.
 *
 * The signal goes to the process (kill), as one from a terminal or another
 * program would, not to the calling thread alone. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { maxRules = 8, ruleTextSize = 64 };
enum action { sendBefore, sendAfter, failCall };

struct rule
{
    char function[16];
    int call;
    enum action action;
    int value;
    char text[ruleTextSize];
};

static struct rule rules[maxRules];
static int ruleCount;
static int renameCalls, fsyncCalls;

static void readRules (void) __attribute__ ((constructor));
static void readRules (void)
{
    const char* all = getenv ("JITTERLOOM_SHIM_RULES");
    while (all != NULL && *all != '\0' && ruleCount < maxRules)
    {
        const char* end = strchr (all, ';');
        const size_t length = end != NULL ? (size_t) (end - all) : strlen (all);
        struct rule* r = &rules[ruleCount];
        char actionName[16];

        if (length < sizeof (r->text))
        {
            memcpy (r->text, all, length);
            r->text[length] = '\0';
            if (sscanf (r->text, "%15[^,],%d,%15[^,],%d", r->function, &r->call, actionName, &r->value) == 4)
            {
                r->action = strcmp (actionName, "before") == 0 ? sendBefore
                          : strcmp (actionName, "after") == 0  ? sendAfter
                                                               : failCall;
                if (r->action != failCall || strcmp (actionName, "fail") == 0)
                    ++ruleCount;
            }
        }
        all = end != NULL ? end + 1 : NULL;
    }
}

static void logRule (const struct rule* r)
{
    const char* path = getenv ("JITTERLOOM_SHIM_LOG");
    if (path == NULL)
        return;
    const int fd = open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[ruleTextSize + 1];
    const size_t length = strlen (r->text);
    memcpy (line, r->text, length);
    line[length] = '\n';
    (void) ! write (fd, line, length + 1);
    close (fd);
}

/* Runs the rules for call `call` of `function` around `real`, which makes
 * the call and returns its result. */
static int intercept (const char* function, int call, int (*real) (const void*, const void*),
                      const void* a, const void* b)
{
    int failWith = 0;
    for (int i = 0; i < ruleCount; ++i)
    {
        const struct rule* r = &rules[i];
        if (r->call != call || strcmp (r->function, function) != 0 || r->action == sendAfter)
            continue;
        logRule (r);
        if (r->action == sendBefore)
            kill (getpid(), r->value);
        else if (failWith == 0)
            failWith = r->value;
    }
    if (failWith != 0)
    {
        errno = failWith;
        return -1;
    }

    const int result = real (a, b);
    const int savedErrno = errno;
    for (int i = 0; i < ruleCount; ++i)
    {
        const struct rule* r = &rules[i];
        if (r->call == call && strcmp (r->function, function) == 0 && r->action == sendAfter)
        {
            logRule (r);
            kill (getpid(), r->value);
        }
    }
    errno = savedErrno;
    return result;
}

/* The next definition of `name`, the system's own. */
static void* nextDefinition (const char* name)
{
    void* found = dlsym (RTLD_NEXT, name);
    if (found == NULL)
        errno = ENOSYS;
    return found;
}

/* renameat's arguments, passed through intercept's two pointers. */
struct renameArguments
{
    int fromFolder;
    const char* from;
    int toFolder;
    const char* to;
};

static int realRenameat (const void* arguments, const void* unused)
{
    (void) unused;
    static int (*next) (int, const char*, int, const char*);
    if (next == NULL)
    {
        void* found = nextDefinition ("renameat");
        if (found == NULL)
            return -1;
        memcpy (&next, &found, sizeof (next));
    }
    const struct renameArguments* a = (const struct renameArguments*) arguments;
    return next (a->fromFolder, a->from, a->toFolder, a->to);
}

static int realFsync (const void* descriptor, const void* unused)
{
    (void) unused;
    static int (*next) (int);
    if (next == NULL)
    {
        void* found = nextDefinition ("fsync");
        if (found == NULL)
            return -1;
        memcpy (&next, &found, sizeof (next));
    }
    return next (*(const int*) descriptor);
}

/* Exported whatever the build's default visibility, or the program would
 * never see them. */
__attribute__ ((visibility ("default"))) int renameat (int fromFolder, const char* from, int toFolder, const char* to)
{
    const struct renameArguments arguments = { fromFolder, from, toFolder, to };
    return intercept ("rename", ++renameCalls, realRenameat, &arguments, NULL);
}

__attribute__ ((visibility ("default"))) int fsync (int descriptor)
{
    return intercept ("fsync", ++fsyncCalls, realFsync, &descriptor, NULL);
}
