#include "StateFile.h"

#include "DescriptorStreams.h"
#include "SavedState.h"
#include "ShownText.h"

#include <sys/stat.h>

namespace jitterloom::render
{
    StateFileReading readStateFile (OpenedFile&& file, const std::string& path)
    {
        StateFileReading reading;
        const auto refuse = [&] (const juce::String& why)
        {
            reading.block.reset();
            reading.problem = shownText (path) + ": " + why;
            return reading;
        };

        if (! file.isOpen())
            return refuse (file.openProblem());

        // A FIFO or a device would block the read or never end it.
        const auto& info = file.info;
        if (S_ISDIR (info.st_mode))
            return refuse ("is a folder");
        if (! S_ISREG (info.st_mode))
            return refuse ("not a regular file");
        if (info.st_size > maximumStateFileBytes)
            return refuse ("not a Jitterloom state file (larger than 16 MiB)");

        DescriptorInputStream in (file.descriptor.release());

        // The size may have changed since it was looked at.
        in.readIntoMemoryBlock (reading.block, (ssize_t) maximumStateFileBytes + 1);
        if ((juce::int64) reading.block.getSize() > maximumStateFileBytes)
            return refuse ("not a Jitterloom state file (larger than 16 MiB)");

        // The plug-in ignores a block it cannot read; here that is an error.
        const auto state = SavedState::read (reading.block.getData(), (int) reading.block.getSize(),
                                             [] (const juce::String&) { return 0.0f; });
        if (! state.state.isValid())
            return refuse ("not a Jitterloom state file (" + state.problem + ")");

        return reading;
    }
}
