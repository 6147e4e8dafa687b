#include "ParameterIds.h"

// Defined in the fixed parameter order, each id before its name: one
// translation unit, so the construction order at module load is this order.
namespace ParameterIds   { const juce::String stutterTimeFree { "stutterTimeFree" }; }
namespace ParameterNames { const juce::String stutterTimeFree { "Stutter Time Free" }; }
namespace ParameterIds   { const juce::String stutterTimeBpm { "stutterTimeBpm" }; }
namespace ParameterNames { const juce::String stutterTimeBpm { "Stutter Time BPM" }; }
namespace ParameterIds   { const juce::String stutterSync { "stutterSync" }; }
namespace ParameterNames { const juce::String stutterSync { "Stutter Sync" }; }
namespace ParameterIds   { const juce::String refreshTimeFree { "refreshTimeFree" }; }
namespace ParameterNames { const juce::String refreshTimeFree { "Refresh Time Free" }; }
namespace ParameterIds   { const juce::String refreshTimeBpm { "refreshTimeBpm" }; }
namespace ParameterNames { const juce::String refreshTimeBpm { "Refresh Time BPM" }; }
namespace ParameterIds   { const juce::String refreshSync { "refreshSync" }; }
namespace ParameterNames { const juce::String refreshSync { "Refresh Sync" }; }
namespace ParameterIds   { const juce::String input { "input" }; }
namespace ParameterNames { const juce::String input { "Input" }; }
namespace ParameterIds   { const juce::String mix { "mix" }; }
namespace ParameterNames { const juce::String mix { "Mix" }; }
namespace ParameterIds   { const juce::String output { "output" }; }
namespace ParameterNames { const juce::String output { "Output" }; }
namespace ParameterIds   { const juce::String filterFreq { "filterFreq" }; }
namespace ParameterNames { const juce::String filterFreq { "Filter Frequency" }; }
namespace ParameterIds   { const juce::String filterMix { "filterMix" }; }
namespace ParameterNames { const juce::String filterMix { "Filter Mix" }; }
namespace ParameterIds   { const juce::String fadeVol { "fadeVol" }; }
namespace ParameterNames { const juce::String fadeVol { "Fade Volume" }; }
namespace ParameterIds   { const juce::String fadeMix { "fadeMix" }; }
namespace ParameterNames { const juce::String fadeMix { "Fade Mix" }; }
namespace ParameterIds   { const juce::String stereoWidth { "stereoWidth" }; }
namespace ParameterNames { const juce::String stereoWidth { "Stereo Width" }; }
namespace ParameterIds   { const juce::String stereoMix { "stereoMix" }; }
namespace ParameterNames { const juce::String stereoMix { "Stereo Mix" }; }

namespace ParameterIds
{
    const std::array<const juce::String*, 15>& inOrder()
    {
        static const std::array<const juce::String*, 15> ids {
            &stutterTimeFree, &stutterTimeBpm, &stutterSync,
            &refreshTimeFree, &refreshTimeBpm, &refreshSync,
            &input,           &mix,            &output,
            &filterFreq,      &filterMix,      &fadeVol,
            &fadeMix,         &stereoWidth,    &stereoMix
        };
        return ids;
    }
}
