// jitterloom-render: plays a WAV file through one Jitterloom instance and
// writes the result, the offline counterpart of running the plug-in on a track.

#include "EffectRegistration.h"
#include "InputAudioFile.h"
#include "OutputFiles.h"
#include "ParameterValues.h"
#include "PluginInstance.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
    using namespace jitterloom::host;

    constexpr const char* programName = "jitterloom-render";
    constexpr double minimumTempo = 20.0;
    constexpr double maximumTempo = 999.0;
    constexpr int maximumBlock = 65536;

    enum ExitCode
    {
        exitOk = 0,
        exitFailed = 1,   // bad input file, parameter value, state file, or a write error
        exitUsage = 2     // the command line itself is malformed
    };

    const char* usageText =
        "usage: jitterloom-render IN.wav OUT.wav [--tempo BPM] [--stopped] [--block N]\n"
        "                         [--set ID=VALUE]... [--load-state FILE] [--save-state FILE]\n"
        "                         [--bypass]\n"
        "       jitterloom-render --describe\n"
        "\n"
        "Plays IN (mono or stereo) through Jitterloom and writes OUT as 32-bit float WAV\n"
        "at IN's sample rate and channel count.\n"
        "\n"
        "IN is a WAV (RIFF or RF64) or AIFF/AIFC file at 8000 to 768000 Hz with 8, 16,\n"
        "24 or 32-bit integer or 32/64-bit float samples; any other file is refused.\n"
        "A file that ends before the audio its header declares renders the frames it\n"
        "holds, and says so on stderr.\n"
        "\n"
        "  --tempo BPM        host tempo, 20 to 999 (default 120); the transport plays\n"
        "  --stopped          the transport is stopped: the audio is not stuttered\n"
        "  --block N          samples per processing block, 1 to 65536 (default 1024)\n"
        "  --set ID=VALUE     set a parameter: a raw value in its unit (mix=50) or its\n"
        "                     own display text (stutterTimeBpm=1/16 T, filterFreq=8.00 kHz);\n"
        "                     applied after --load-state\n"
        "  --load-state FILE  restore a state saved with --save-state (or by a host)\n"
        "  --save-state FILE  save the instance's state after the render\n"
        "  --bypass           run the host's bypass: the audio passes unchanged\n"
        "  --describe         print the registration result and the parameters\n"
        "\n"
        "OUT and the --save-state file are written whole or not at all: each goes to a\n"
        "temporary file beside it, renamed over it at the end; an interrupted or failed\n"
        "run leaves them untouched. A symbolic link is written through to the file it\n"
        "names. Refused: a device, FIFO or socket as OUT or state file; OUT or the state\n"
        "file being IN, or each other (compared as files, however spelt); an empty file\n"
        "name; --set texts that are not wholly a raw value or one of the parameter's\n"
        "own texts (input=0x10, mix=50=60 and stutterTimeFree=12 kHz are refused).\n"
        "\n"
        "Exit status: 0 done, 1 failed, 2 bad command line, 130/143 interrupted.\n";

    struct Failure
    {
        juce::String message;
        int code = exitFailed;
    };

    struct Options
    {
        juce::String inPath, outPath;
        double tempo = 120.0;
        bool playing = true;
        int blockSize = PluginInstance::initialMaximumBlockSize;
        juce::StringArray sets;
        juce::String loadState, saveState;
        bool bypass = false;
        bool describe = false;
        bool help = false;
    };

    juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

    bool readNumber (const juce::String& text, double& value)
    {
        const auto t = text.trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789.+-eE"))
            return false;
        char* end = nullptr;
        const auto s = t.toStdString();
        value = std::strtod (s.c_str(), &end);
        return end == s.c_str() + s.size() && std::isfinite (value);
    }

    Options parseCommandLine (const juce::StringArray& args)
    {
        Options o;
        juce::StringArray positional;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];
            const auto needValue = [&]() -> juce::String
            {
                if (i + 1 >= args.size())
                    throw Failure { a + ": missing value", exitUsage };
                return args[++i];
            };
            const auto needPath = [&]
            {
                const auto path = needValue();
                if (path.isEmpty())
                    throw Failure { a + ": the file name is empty", exitUsage };
                return path;
            };

            if (a == "--help" || a == "-h")            o.help = true;
            else if (a == "--describe")                o.describe = true;
            else if (a == "--stopped")                 o.playing = false;
            else if (a == "--bypass")                  o.bypass = true;
            else if (a == "--set")                     o.sets.add (needValue());
            else if (a == "--load-state")              o.loadState = needPath();
            else if (a == "--save-state")              o.saveState = needPath();
            else if (a == "--tempo")
            {
                const auto v = needValue();
                if (! readNumber (v, o.tempo) || o.tempo < minimumTempo || o.tempo > maximumTempo)
                    throw Failure { "--tempo " + v + ": the tempo must be a number from 20 to 999 BPM", exitUsage };
            }
            else if (a == "--block")
            {
                const auto v = needValue();
                double n = 0.0;
                if (! readNumber (v, n) || n != std::floor (n) || n < 1.0 || n > maximumBlock)
                    throw Failure { "--block " + v + ": the block size must be a whole number from 1 to 65536", exitUsage };
                o.blockSize = (int) n;
            }
            else if (a.startsWith ("-") && a.length() > 1)
                throw Failure { a + ": unknown option", exitUsage };
            else
                positional.add (a);
        }

        if (o.help || o.describe)
            return o;

        if (positional.size() != 2)
            throw Failure { positional.size() < 2 ? "IN.wav and OUT.wav are required"
                                                  : "too many file names: " + positional.joinIntoString (" "),
                            exitUsage };

        o.inPath = positional[0];
        o.outPath = positional[1];
        if (o.inPath.isEmpty() || o.outPath.isEmpty())
            throw Failure { juce::String (o.inPath.isEmpty() ? "IN.wav" : "OUT.wav") + ": the file name is empty", exitUsage };
        return o;
    }

    juce::File fileFor (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    //==========================================================================
    juce::String channelsText (const juce::AudioChannelSet& set)
    {
        if (set == juce::AudioChannelSet::disabled()) return "disabled";
        if (set == juce::AudioChannelSet::mono())     return "mono";
        if (set == juce::AudioChannelSet::stereo())   return "stereo";
        return set.getDescription();
    }

    juce::String hex (juce::uint32 v) { return "0x" + juce::String::toHexString ((juce::int64) v); }

    void describe()
    {
        const auto d = describeEffect();

        std::cout << "Registration\n"
                  << "  names              " << d.names.joinIntoString (", ") << "\n"
                  << "  manufacturer       " << d.manufacturer << "\n"
                  << "  effect id          " << d.effectId << "\n"
                  << "  category           " << hex (d.category) << "\n"
                  << "  manufacturer code  " << fourCharText (d.manufacturerCode) << " (" << hex (d.manufacturerCode) << ")\n"
                  << "  product code       " << fourCharText (d.productCode) << " (" << hex (d.productCode) << ")\n"
                  << "  version            " << JucePlugin_VersionString << " (" << hex (d.versionCode) << ")\n"
                  << "  bypass             " << (d.bypassAllowed ? "allowed" : "not allowed") << "\n"
                  << "  offline            " << (d.offlineProcessingOffered ? "offered" : "not offered") << "\n"
                  << "  editor             " << (d.hasEditor ? "own editor" : "host's generic editor") << "\n"
                  << "  MIDI               " << (d.acceptsMidi || d.producesMidi || d.isMidiEffect ? "yes" : "none") << "\n"
                  << "  components\n";

        int n = 0;
        for (const auto& c : d.components)
            std::cout << "    " << ++n << "  " << channelsText (c.input) << " -> " << channelsText (c.output)
                      << "  native " << fourCharText (c.nativeId)
                      << "  offline " << fourCharText (c.offlineId) << "\n";

        std::cout << "\nParameters (id, name, range, default, default text)\n";
        const auto processor = createJitterloom();
        for (auto* p : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                continue;
            const auto& range = ranged->getNormalisableRange();
            const float def = ranged->getDefaultValue();
            std::cout << "  " << ranged->getParameterID().paddedRight (' ', 18)
                      << ranged->getName (64).paddedRight (' ', 20)
                      << (juce::String (range.start, 0, false) + " to " + juce::String (range.end, 0, false)
                          + " step " + juce::String (range.interval, 0, false)).paddedRight (' ', 26)
                      << juce::String (range.convertFrom0to1 (def), 0, false).paddedRight (' ', 9)
                      << ranged->getText (def, 0) << "\n";
        }
    }

    //==========================================================================
    class Progress
    {
    public:
        explicit Progress (juce::int64 total) : total (total), enabled (isatty (fileno (stderr)) != 0) {}

        ~Progress()
        {
            if (shown)
                std::fputc ('\n', stderr);
        }

        void update (juce::int64 done)
        {
            if (! enabled || total <= 0)
                return;
            const auto now = juce::Time::getMillisecondCounterHiRes();
            // Only renders that take a while get a bar, redrawn a few times a second.
            if (now - started < 1000.0 || now - lastDrawn < 100.0)
                return;
            lastDrawn = now;
            draw (done);
        }

        // Completes a bar that is showing.
        void finish()
        {
            if (shown)
                draw (total);
        }

    private:
        void draw (juce::int64 done)
        {
            shown = true;
            const int width = 40;
            const double fraction = (double) done / (double) total;
            const int filled = (int) (fraction * width);
            std::fprintf (stderr, "\r[%s%s] %3d%%",
                          std::string ((size_t) filled, '#').c_str(),
                          std::string ((size_t) (width - filled), '.').c_str(),
                          (int) (fraction * 100.0));
            std::fflush (stderr);
        }

        juce::int64 total;
        bool enabled;
        bool shown = false;
        double started = juce::Time::getMillisecondCounterHiRes();
        double lastDrawn = 0.0;
    };

    juce::MemoryBlock readStateFile (const juce::String& path)
    {
        const auto file = fileFor (path);
        if (! file.existsAsFile())
            throw Failure { path + ": no such file" };

        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
            throw Failure { path + ": cannot read the file" };

        // The plug-in ignores a state it cannot read; here that is an error.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
        if (xml == nullptr || ! xml->hasTagName ("PARAMETERS"))
            throw Failure { path + ": not a Jitterloom state file" };
        return data;
    }

    void applySetting (PluginInstance& instance, const juce::String& setting)
    {
        const auto where = "--set " + setting;
        if (! setting.containsChar ('='))
            throw Failure { where + ": expected ID=VALUE" };

        const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = setting.fromFirstOccurrenceOf ("=", false, false);

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (findParameter (instance.getProcessor(), id));
        if (parameter == nullptr)
            throw Failure { where + ": unknown parameter id " + quoted (id) + " (see --describe)" };

        const auto parsed = parseParameterValue (*parameter, valueText);
        if (! parsed.ok)
            throw Failure { where + ": " + parsed.error };

        instance.setParameter (id, parsed.normalised);
    }

    void render (const Options& o)
    {
        // Where the results go is checked before any work is done.
        const auto checked = jitterloom::render::checkOutputs (o.inPath, o.outPath, o.saveState);
        if (! checked.outputs)
            throw Failure { checked.problem };
        const auto& outputs = *checked.outputs;

        std::unique_ptr<jitterloom::render::InputAudioFile> input;
        try
        {
            input = std::make_unique<jitterloom::render::InputAudioFile> (fileFor (o.inPath), o.blockSize);
        }
        catch (const jitterloom::render::InputProblem& p)
        {
            throw Failure { o.inPath + ": " + p.text };
        }

        const int channels = input->getLayout().channels;
        const double sampleRate = input->getLayout().sampleRate;

        // Rendered all the same; said here, as the render may take a while.
        if (const auto shortfall = input->getShortfall(); shortfall.isNotEmpty())
            std::cerr << programName << ": " << o.inPath << ": " << shortfall << "\n";

        PluginInstance::Settings settings;
        settings.stemFormat = juce::AudioChannelSet::canonicalChannelSet (channels);
        settings.sampleRate = sampleRate;
        settings.offline = true;

        juce::String error;
        auto instance = PluginInstance::create (settings, &error);
        if (instance == nullptr)
            throw Failure { o.inPath + ": " + error };

        if (o.loadState.isNotEmpty())
        {
            const auto state = readStateFile (o.loadState);
            instance->restoreState (state.getData(), (int) state.getSize());
        }

        for (const auto& s : o.sets)
            applySetting (*instance, s);

        instance->getPlayHead().setTransport (o.tempo, o.playing);
        instance->setBypassed (o.bypass);

        // Write to a temporary file beside OUT and rename it at the end, so a
        // failed run leaves no partial OUT and never clobbers an existing one.
        using jitterloom::render::PendingFile;
        const auto pending = [] (const jitterloom::render::OutputTarget& target)
        {
            juce::String problem;
            auto file = PendingFile::create (target, problem);
            if (file == nullptr)
                throw Failure { target.shown + ": " + problem };
            return file;
        };

        const auto audioTemp = pending (outputs.audio);
        {
            auto stream = audioTemp->getFile().createOutputStream();
            if (stream == nullptr)
                throw Failure { o.outPath + ": cannot write the file" };

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));
            if (writer == nullptr)
                throw Failure { o.outPath + ": cannot write a WAV file at this sample rate" };
            stream.release(); // the writer owns it now

            juce::AudioBuffer<float> block (channels, o.blockSize);
            const juce::int64 total = input->getLayout().frames;
            Progress progress (total);

            for (juce::int64 pos = 0; pos < total; pos += o.blockSize)
            {
                const int n = (int) juce::jmin ((juce::int64) o.blockSize, total - pos);
                block.setSize (channels, n, false, false, true);
                if (! input->readNext (block, n))
                    throw Failure { o.inPath + ": the audio data could not be read" };

                instance->process (block);

                if (! writer->writeFromAudioSampleBuffer (block, 0, n))
                    throw Failure { o.outPath + ": cannot write the file" };
                progress.update (pos + n);
            }
            progress.finish();

            if (! writer->flush())
                throw Failure { o.outPath + ": cannot write the file" };
        }

        // The state goes to a temporary file too; both are renamed only once
        // everything has been written.
        std::unique_ptr<PendingFile> stateTemp;
        if (outputs.state)
        {
            stateTemp = pending (*outputs.state);
            const auto state = instance->saveState();
            auto stream = stateTemp->getFile().createOutputStream();
            const bool written = stream != nullptr && stream->write (state.getData(), state.getSize());
            if (written)
                stream->flush();
            if (! written || stream->getStatus().failed())
                throw Failure { o.saveState + ": cannot write the file" };
        }

        if (const auto* failed = PendingFile::commitAll ({ audioTemp.get(), stateTemp.get() }))
            throw Failure { failed->getTarget().shown + ": cannot write the file" };
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The processor's parameter classes expect a message manager; no display is needed.
    juce::ScopedJuceInitialiser_GUI juce;
    jitterloom::render::removeTemporaryFilesOnInterrupt (programName);

    try
    {
        const auto options = parseCommandLine (args);
        if (options.help)
        {
            std::cout << usageText;
            return exitOk;
        }
        if (options.describe)
        {
            describe();
            return exitOk;
        }
        render (options);
        return exitOk;
    }
    catch (const Failure& f)
    {
        // One line naming the file or option and the problem.
        std::cerr << programName << ": " << f.message << "\n";
        return f.code;
    }
}
