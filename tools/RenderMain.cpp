// jitterloom-render: plays a WAV file through one Jitterloom instance and
// writes the result, the offline counterpart of running the plug-in on a track.

#include "CommandLine.h"
#include "EffectRegistration.h"
#include "FloatWavWriter.h"
#include "InputAudioFile.h"
#include "OutputPaths.h"
#include "PendingFile.h"
#include "ParameterValues.h"
#include "PluginInstance.h"
#include "ShownText.h"
#include "StandardStreams.h"
#include "StateFile.h"
#include "StrictUtf8.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace
{
    using namespace jitterloom::host;

    using jitterloom::render::exitOk;
    using jitterloom::render::Failure;
    using jitterloom::render::Options;
    using jitterloom::render::programName;

    using jitterloom::render::shownText;

    juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

    //==========================================================================
    juce::String channelsText (const juce::AudioChannelSet& set)
    {
        if (set == juce::AudioChannelSet::disabled()) return "disabled";
        if (set == juce::AudioChannelSet::mono())     return "mono";
        if (set == juce::AudioChannelSet::stereo())   return "stereo";
        return set.getDescription();
    }

    juce::String hex (juce::uint32 v) { return "0x" + juce::String::toHexString ((juce::int64) v); }

    void describe (std::ostream& out)
    {
        const auto d = describeEffect();

        out << "Registration\n"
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
            out << "    " << ++n << "  " << channelsText (c.input) << " -> " << channelsText (c.output)
                      << "  native " << fourCharText (c.nativeId)
                      << "  offline " << fourCharText (c.offlineId) << "\n";

        // Columns are parted by at least two spaces, which no id or name
        // holds, so scripts can split the lines (tests/processor/lv2_bundle_check.sh,
        // fuzz/make-seeds.py).
        out << "\nParameters (id, name, range, default, default text)\n";
        const auto processor = createJitterloom();
        for (auto* p : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                continue;
            const auto& range = ranged->getNormalisableRange();
            const float def = ranged->getDefaultValue();
            out << "  " << ranged->getParameterID().paddedRight (' ', 16) << "  "
                      << ranged->getName (64).paddedRight (' ', 18) << "  "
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
        explicit Progress (juce::int64 frames) : total (frames), enabled (isatty (fileno (stderr)) != 0) {}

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

    void applySetting (PluginInstance& instance, const std::string& setting)
    {
        const auto where = "--set " + shownText (setting);
        const auto equals = setting.find ('=');
        if (equals == std::string::npos)
            throw Failure { where + ": expected ID=VALUE" };

        // Bytes that are not UTF-8 are no id and no value the parameter
        // takes. Messages show the texts as shownText does, trimmed as the
        // texts are read.
        const auto idBytes = setting.substr (0, equals);
        const auto valueBytes = setting.substr (equals + 1);
        const auto shownTrimmed = [] (const std::string& bytes)
        {
            return StrictUtf8::isValid (bytes) ? shownText (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()).trim().toStdString())
                                               : shownText (bytes).trim();
        };

        const auto id = juce::String::fromUTF8 (idBytes.data(), (int) idBytes.size()).trim();
        auto* parameter = StrictUtf8::isValid (idBytes)
                              ? dynamic_cast<juce::RangedAudioParameter*> (findParameter (instance.getProcessor(), id))
                              : nullptr;
        if (parameter == nullptr)
            throw Failure { where + ": unknown parameter id " + quoted (shownTrimmed (idBytes)) + " (see --describe)" };

        ParsedValue parsed;
        const auto shownValue = shownTrimmed (valueBytes);
        if (StrictUtf8::isValid (valueBytes))
        {
            const auto value = juce::String::fromUTF8 (valueBytes.data(), (int) valueBytes.size());
            parsed = parseParameterValue (*parameter, value);
            // The parser's message names the text as it is; one holding
            // control characters is named as messages show it.
            if (! parsed.ok && shownValue != value.trim())
                parsed.error = notAValue (*parameter, shownValue);
        }
        else
            parsed.error = notAValue (*parameter, shownValue);
        if (! parsed.ok)
            throw Failure { where + ": " + parsed.error };

        instance.setParameter (id, parsed.normalised);
    }

    void render (const Options& o)
    {
        // The files read are opened first and held: the outputs are checked
        // against them, and they are the files read, whatever happens to
        // their names. Their own problems are told after the outputs'.
        auto inFile = jitterloom::render::openForReading (o.inPath);
        jitterloom::render::OpenedFile stateFile;
        if (! o.loadState.empty())
            stateFile = jitterloom::render::openForReading (o.loadState);

        // Where the results go is checked before any work is done.
        const auto checked = jitterloom::render::checkOutputs (inFile.identity(), o.outPath,
                                                               stateFile.identity(), o.saveState);
        if (! checked.outputs)
            throw Failure { checked.problem };
        const auto& outputs = *checked.outputs;

        const auto inName = shownText (o.inPath);
        std::unique_ptr<jitterloom::render::InputAudioFile> input;
        try
        {
            input = std::make_unique<jitterloom::render::InputAudioFile> (std::move (inFile), o.blockSize);
        }
        catch (const jitterloom::render::InputProblem& p)
        {
            throw Failure { inName + ": " + p.text };
        }

        const int channels = input->getLayout().channels;
        // The plug-in runs at the rate the header will state, so OUT's timing agrees with it.
        const int sampleRate = input->getRenderRate();
        if (const auto rateNote = input->getRateNote(); rateNote.isNotEmpty())
            std::cerr << programName << ": " << inName << ": " << rateNote << "\n";

        // Rendered all the same; said here, as the render may take a while.
        if (const auto shortfall = input->getShortfall(); shortfall.isNotEmpty())
            std::cerr << programName << ": " << inName << ": " << shortfall << "\n";

        PluginInstance::Settings settings;
        settings.stemFormat = juce::AudioChannelSet::canonicalChannelSet (channels);
        settings.sampleRate = sampleRate;
        settings.offline = true;

        juce::String error;
        auto instance = PluginInstance::create (settings, &error);
        if (instance == nullptr)
            throw Failure { inName + ": " + error };

        if (! o.loadState.empty())
        {
            const auto state = jitterloom::render::readStateFile (std::move (stateFile), o.loadState);
            if (state.problem.isNotEmpty())
                throw Failure { state.problem };
            instance->restoreState (state.block.getData(), (int) state.block.getSize());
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
            jitterloom::render::FloatWavWriter writer (audioTemp->createOutputStream(), sampleRate, channels);

            juce::AudioBuffer<float> block (channels, o.blockSize);
            const juce::int64 total = input->getLayout().frames;
            Progress progress (total);
            constexpr juce::int64 writeBackBytes = 4 << 20;
            juce::int64 written = 0, handedToDisk = 0;

            for (juce::int64 pos = 0; pos < total; pos += o.blockSize)
            {
                const int n = (int) juce::jmin ((juce::int64) o.blockSize, total - pos);
                block.setSize (channels, n, false, false, true);
                if (! input->readNext (block, n))
                    throw Failure { inName + ": the audio data could not be read" };

                instance->process (block);

                if (! writer.write (block, n))
                    throw Failure { outputs.audio.shown + ": cannot write the file: " + audioTemp->failureReason() };

                // The disk takes the audio while the render goes on, rather
                // than all of it at the sync before the rename.
                written += (juce::int64) n * channels * (juce::int64) sizeof (float);
                if (written - handedToDisk >= writeBackBytes)
                {
                    audioTemp->startWriteBack();
                    handedToDisk = written;
                }
                progress.update (pos + n);
            }
            progress.finish();

            if (! writer.finish())
                throw Failure { outputs.audio.shown + ": cannot write the file: " + audioTemp->failureReason() };
        }

        // The state goes to a temporary file too; both are renamed only once
        // everything has been written.
        std::unique_ptr<PendingFile> stateTemp;
        if (outputs.state)
        {
            stateTemp = pending (*outputs.state);
            const auto state = instance->saveState();
            if (! stateTemp->write (state.getData(), state.getSize()))
                throw Failure { outputs.state->shown + ": cannot write the file: " + stateTemp->failureReason() };
        }

        if (auto* failed = PendingFile::commitAll ({ audioTemp.get(), stateTemp.get() }))
        {
            // OUT is renamed first; the line says so when it already was.
            auto message = failed->getTarget().shown + ": cannot write the file: " + failed->failureReason();
            if (audioTemp->isCommitted())
                message << "; " << audioTemp->getTarget().shown << " was already replaced";
            throw Failure { message };
        }
    }
}

int main (int argc, char* argv[])
{
    // Before anything opens a file: one of them would otherwise take the
    // number of a standard stream the caller closed, and get what is
    // written there.
    const auto streams = jitterloom::render::StandardStreams::keepNumbersTaken();

    // Kept as bytes: a file name need not be UTF-8 (see Options).
    const std::vector<std::string> args (argv + 1, argv + argc);

    // The processor's parameter classes expect a message manager; no display is needed.
    juce::ScopedJuceInitialiser_GUI messageManager;
    jitterloom::render::removeTemporaryFilesOnSignals (programName);

    try
    {
        const auto options = jitterloom::render::parseCommandLine (args);
        if (options.help || options.describe)
        {
            std::ostringstream text;
            if (options.help)
                text << jitterloom::render::usageText;
            else
                describe (text);
            streams.writeOutput (text.str());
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
    catch (const std::exception& e)
    {
        // Out of memory, say: caught here, the temporary files are removed
        // on the way out.
        std::cerr << programName << ": " << e.what() << "\n";
        return jitterloom::render::exitFailed;
    }
}
