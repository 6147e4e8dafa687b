/*
 * Runs the jitterloom-render binary, whose path the build supplies as JITTERLOOM_RENDER_BINARY,
 * through the testsupport child-process helpers: start hands back a Child for the test to drive
 * and finish, while run waits and returns its RunResult.
 */
#pragma once

// jitterloom-render as a child process, as a user's shell would run it.

#include "ChildProcess.h"

namespace renderprocess
{
    using testsupport::Child;
    using testsupport::ChildSettings;
    using testsupport::finish;
    using testsupport::RunResult;

    inline Child start (const juce::File& folder, const std::vector<std::string>& args, const ChildSettings& settings = {})
    {
        return testsupport::start (JITTERLOOM_RENDER_BINARY, folder, args, settings);
    }

    inline RunResult run (const juce::File& folder, const std::vector<std::string>& args, const ChildSettings& settings = {})
    {
        return testsupport::run (JITTERLOOM_RENDER_BINARY, folder, args, settings);
    }
}
