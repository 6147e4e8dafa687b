/*
 * Builds the description a plug-in client hands the host when it registers the effect. Identity
 * fields come from build settings; names, MIDI flags, editor and accepted layouts come from one
 * temporary processor. Every pair of main-input and main-output formats from stemFormats() is
 * offered to that processor, and each accepted pair becomes a component numbered by the two
 * formats' positions. fourCharText shows a 32-bit code as four characters.
 */
#include "EffectRegistration.h"

namespace jitterloom::host
{
    std::unique_ptr<juce::AudioProcessor> createJitterloom()
    {
        return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
    }

    const std::vector<juce::AudioChannelSet>& stemFormats()
    {
        using Set = juce::AudioChannelSet;
        // Built once on first call. Its order is part of the contract, since a format's index is
        // its position number in the plug-in ids.
        static const std::vector<Set> formats {
            Set::disabled(),
            Set::mono(),
            Set::stereo(),
            Set::createLCR(),
            Set::createLCRS(),
            Set::quadraphonic(),
            Set::create5point0(),
            Set::create5point1(),
            Set::create6point0(),
            Set::create6point1(),
            Set::create7point0(),
            Set::create7point1(),
            Set::create7point0SDDS(),
            Set::create7point1SDDS(),
            Set::create7point0point2(),
            Set::create7point1point2(),
            Set::ambisonic (1),
            Set::ambisonic (2),
            Set::ambisonic (3),
        };
        return formats;
    }

    juce::String fourCharText (juce::uint32 code)
    {
        juce::String text;
        // Shifts of 24, 16, 8 and 0 take the bytes from most to least significant, one character
        // each.
        for (int shift = 24; shift >= 0; shift -= 8)
            text << juce::String::charToString ((juce::juce_wchar) ((code >> shift) & 0xffu));
        return text;
    }

    EffectDescription describeEffect (const ProcessorFactory& factory)
    {
        EffectDescription d;

        // The identity comes from the plug-in's build settings.
        d.effectId = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
        d.manufacturer = JucePlugin_Manufacturer;
        d.manufacturerCode = (juce::uint32) JucePlugin_AAXManufacturerCode;
        d.productCode = (juce::uint32) JucePlugin_AAXProductId;
        d.category = (juce::uint32) JucePlugin_AAXCategory;
        d.versionCode = (juce::uint32) JucePlugin_VersionCode;
        d.bypassAllowed = ! JucePlugin_AAXDisableBypass;
        d.offlineProcessingOffered = true;

        auto processor = factory();
        // With no processor, only the fixed identity fields are filled: no names and no
        // components.
        if (processor == nullptr)
            return d;

        // The plug-in name first, then the processor's alternate names, once each.
        d.names.add (JucePlugin_Name);
        d.names.addArray (processor->getAlternateDisplayNames());
        // Case-sensitive, and keeps the first of each duplicate, so the plug-in name stays first.
        d.names.removeDuplicates (false);

        d.hasEditor = processor->hasEditor();
        d.acceptsMidi = processor->acceptsMidi();
        d.producesMidi = processor->producesMidi();
        d.isMidiEffect = processor->isMidiEffect();

        const auto& formats = stemFormats();
        // With the 19 formats this checks 361 pairs, input in the outer loop, so components come
        // out ordered by input position, then output position.
        for (int in = 0; in < (int) formats.size(); ++in)
        {
            for (int out = 0; out < (int) formats.size(); ++out)
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (formats[(size_t) in]);
                layout.outputBuses.add (formats[(size_t) out]);

                // Only pairs the processor accepts become components; a disabled bus on either
                // side is offered like any other format.
                if (! processor->checkBusesLayoutSupported (layout))
                    continue;

                StemComponent c;
                c.input = formats[(size_t) in];
                c.output = formats[(size_t) out];
                c.inputPosition = in;
                c.outputPosition = out;
                // The framework's default rule: 'jcaa' / 'jyaa' advanced by the positions.
                c.nativeId = (juce::uint32) processor->getAAXPluginIDForMainBusConfig (c.input, c.output, false);
                c.offlineId = (juce::uint32) processor->getAAXPluginIDForMainBusConfig (c.input, c.output, true);
                d.components.push_back (c);
            }
        }

        // The processor is destroyed here without ever being prepared.
        processor.reset();
        return d;
    }
}
