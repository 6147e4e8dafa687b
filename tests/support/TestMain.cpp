#include <gtest/gtest.h>

#if JUCE_MODULE_AVAILABLE_juce_events
 #include <juce_events/juce_events.h>

// JUCE's processor and parameter classes expect a message manager; a test
// program that links them starts one for the whole run (no display needed).
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override    { messageManager = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { messageManager.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> messageManager;
};
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
#if JUCE_MODULE_AVAILABLE_juce_events
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
#endif
    return RUN_ALL_TESTS();
}
