// jitterloom-render and the symbolic links it follows on the way to OUT and
// the state file: a link in a sticky folder anyone may write (as /tmp) is
// followed only when the user running the render owns it or the folder's
// owner does, whatever the system's own setting says, so another user can't
// aim a render at a file of the user's choosing. Root is held to it too.

#include "OutputFolder.h"
#include "RenderProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using outputfolder::snapshot;
    using outputfolder::wavFrames;
    using outputfolder::writeNoise;

    constexpr const char* earlier = "an earlier render";
    constexpr int inputFrames = 2000;
    constexpr uid_t nobody = 65534;

    // Owners, as seen from the user running the render.
    enum class Who
    {
        root,
        runner,
        other
    };

    struct Link
    {
        const char* name;   // from the case's folder
        const char* text;
        Who owner;
    };

    class StickyLinkTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("jitterloom-sticky-link-test");
            ASSERT_TRUE (root.createDirectory());
        }

        void TearDown() override { root.deleteRecursively(); }

        juce::File root;
    };
}

TEST_F (StickyLinkTest, OnlyTheRunnersOrTheFolderOwnersLinksInAStickyFolderAreFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the links and folders other owners and to run as another user";

    // Each case has `work` (the renderer's folder, anyone's to write, not
    // sticky), `sticky` and `private`: the runner's own folder, closed to
    // everyone else, holding the runner's target.wav. Without the rule every
    // case would write through to private/, so only the links' owners decide.
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::vector<Link> links;
        std::string error;              // after "jitterloom-render: "; empty when private/target.wav gets the render
        Who stickyOwner = Who::root;
        mode_t stickyMode = 01777;
    };

    const std::string notFollowed = "another user's link in a sticky folder; the renderer does not follow it";
    const Link planted { "sticky/planted.wav", "../private/target.wav", Who::other };
    const Case cases[] = {
        { "another user's link to the runner's file", { "in.wav", "../sticky/planted.wav" }, { planted },
          "../sticky/planted.wav: is " + notFollowed },
        { "another user's link to a new name in the runner's folder", { "in.wav", "../sticky/planted.wav" },
          { { "sticky/planted.wav", "../private/new.wav", Who::other } }, "../sticky/planted.wav: is " + notFollowed },
        { "the state file behind another user's link", { "in.wav", "out.wav", "--save-state", "../sticky/planted.bin" },
          { { "sticky/planted.bin", "../private/target.wav", Who::other } }, "../sticky/planted.bin: is " + notFollowed },
        // Owning the sticky folder gives no say over the links others put there.
        { "another user's link in the runner's own sticky folder", { "in.wav", "../sticky/planted.wav" }, { planted },
          "../sticky/planted.wav: is " + notFollowed, Who::runner },
        { "the runner's own link, outside, on to another user's", { "in.wav", "mine.wav" },
          { { "work/mine.wav", "../sticky/planted.wav", Who::runner }, planted },
          "mine.wav: links to ../sticky/planted.wav, " + notFollowed },
        // The text named is the one that pointed at the planted link.
        { "the runner's own links, through the sticky folder, on to another user's", { "in.wav", "mine.wav" },
          { { "work/mine.wav", "../sticky/own.wav", Who::runner }, { "sticky/own.wav", "planted.wav", Who::runner }, planted },
          "mine.wav: links to planted.wav, " + notFollowed },

        { "the runner's own link in root's sticky folder", { "in.wav", "../sticky/link.wav" },
          { { "sticky/link.wav", "../private/target.wav", Who::runner } }, "" },
        { "the runner's own link in another user's sticky folder", { "in.wav", "../sticky/link.wav" },
          { { "sticky/link.wav", "../private/target.wav", Who::runner } }, "", Who::other },
        { "the sticky folder's owner's link", { "in.wav", "../sticky/link.wav" },
          { { "sticky/link.wav", "../private/target.wav", Who::other } }, "", Who::other },
        { "another user's link in a sticky folder only its group may write", { "in.wav", "../sticky/link.wav" },
          { { "sticky/link.wav", "../private/target.wav", Who::other } }, "", Who::root, 01775 },
        // `work` is anyone's to write but not sticky.
        { "another user's link, outside, on to the runner's own in the sticky folder", { "in.wav", "theirs.wav" },
          { { "work/theirs.wav", "../sticky/link.wav", Who::other }, { "sticky/link.wav", "../private/target.wav", Who::runner } },
          "" },
    };

    int number = 0;
    for (const uid_t runner : { (uid_t) 0, nobody })
    {
        testsupport::ChildSettings settings;
        if (runner != 0)
            settings.user = runner;
        const uid_t other = runner == 0 ? nobody : 65533;
        const auto uidOf = [&] (Who who) { return who == Who::root ? (uid_t) 0 : who == Who::runner ? runner : other; };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + ", run as " + (runner == 0 ? "root" : "nobody"));

            const auto folder = root.getChildFile ("case" + juce::String (++number));
            const auto at = [&] (const char* name) { return folder.getChildFile (name).getFullPathName().toStdString(); };
            for (const auto* name : { "work", "sticky", "private" })
                ASSERT_TRUE (folder.getChildFile (name).createDirectory());

            writeNoise (folder.getChildFile ("work/in.wav"), inputFrames);
            ASSERT_TRUE (folder.getChildFile ("private/target.wav").replaceWithText (earlier));
            ASSERT_EQ (::chown (at ("private/target.wav").c_str(), runner, runner), 0);
            ASSERT_EQ (::chown (at ("private").c_str(), runner, runner), 0);
            ASSERT_EQ (::chmod (at ("private").c_str(), 0700), 0);
            for (const auto& link : c.links)
            {
                ASSERT_EQ (::symlink (link.text, at (link.name).c_str()), 0);
                ASSERT_EQ (::lchown (at (link.name).c_str(), uidOf (link.owner), uidOf (link.owner)), 0);
            }
            ASSERT_EQ (::chmod (at ("work").c_str(), 0777), 0);
            ASSERT_EQ (::chown (at ("sticky").c_str(), uidOf (c.stickyOwner), uidOf (c.stickyOwner)), 0);
            ASSERT_EQ (::chmod (at ("sticky").c_str(), c.stickyMode), 0);

            const auto before = snapshot (folder);
            const auto r = renderprocess::run (folder.getChildFile ("work"), c.args, settings);

            auto after = snapshot (folder);
            if (c.error.empty())
            {
                EXPECT_EQ (r.exitCode, 0) << r.err;
                EXPECT_EQ (r.err.toStdString(), "");
                EXPECT_EQ (wavFrames (folder.getChildFile ("private/target.wav")), inputFrames);
                after["private/target.wav"] = before.at ("private/target.wav");
            }
            else
            {
                EXPECT_EQ (r.exitCode, 1);
                EXPECT_EQ (r.err.toStdString(), "jitterloom-render: " + c.error + "\n");
            }
            EXPECT_EQ (after, before);
        }
    }
}
