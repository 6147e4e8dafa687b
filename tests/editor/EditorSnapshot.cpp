// Renders the editor, as it opens with the default parameter values, to a PNG
// file. Needs no display: the window is drawn straight into an image.
//
//   jitterloom_editor_snapshot <output.png>

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <iostream>
#include <memory>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output.png>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI messageManager;
    int status = 0;
    {
        BWJitterloomAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            status = 1;
        }
        else
        {
            std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << "x" << image.getHeight() << ")\n";
        }
    }
    return status;
}
