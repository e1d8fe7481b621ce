// Loads the built VST3 bundle through the framework's own VST3 hosting, as a host would.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    // The macro names the shared object, so three steps up pass x86_64-linux and Contents and end
    // at the bundle folder, which is the path the format scans.
    juce::File builtBundle()
    {
        // <bundle>/Contents/x86_64-linux/<name>.so
        return juce::File (MERIDUNE_VST3_SO).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    // VST3 parameter ids of a wrapped plug-in are the hash of the parameter's string identifier.
    juce::String vst3IdFor (const juce::String& identifier)
    {
        // The cast to unsigned comes first so that a negative hash turns into a plain bit pattern;
        // the mask then clears the top bit. A hash of -1 gives 0xffffffff, then 0x7fffffff, and so
        // the text "2147483647".
        return juce::String (static_cast<juce::uint32> (identifier.hashCode()) & 0x7fffffffu);
    }

    // Gives each test its own freshly created instance at 48 kHz and 512 samples. A failed ASSERT
    // in SetUp keeps the test body from running, so the tests use plugin without a null check.
    class HostedPlugin : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, builtBundle().getFullPathName());
            ASSERT_EQ (types.size(), 1) << builtBundle().getFullPathName();
            // Copied because the array owns the scanned descriptions and dies with SetUp; the
            // state test creates its second instance from this copy.
            description = *types[0];

            juce::String error;
            plugin = format.createInstanceFromDescription (description, 48000.0, 512, error);
            ASSERT_NE (plugin, nullptr) << error;
        }

        void TearDown() override { plugin.reset(); }

        // Declared first, so the framework is initialised before the format and the plug-in exist
        // and is shut down after both are gone.
        juce::ScopedJuceInitialiser_GUI gui;
        juce::VST3PluginFormat format;
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}

TEST_F (HostedPlugin, DescribesItself)
{
    EXPECT_EQ (description.name, "Tolvane Meridune");
    EXPECT_EQ (description.manufacturerName, "Tolvane");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), "Tolvane Meridune");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
}

TEST_F (HostedPlugin, Buses)
{
    ASSERT_EQ (plugin->getBusCount (true), 1);
    const auto* input = plugin->getBus (true, 0);
    EXPECT_EQ (input->getName(), "Input");
    EXPECT_TRUE (input->isEnabled());
    EXPECT_EQ (input->getCurrentLayout(), juce::AudioChannelSet::mono());

    const juce::StringArray names { "Main", "THUMP", "KNOCK", "STRIKE", "SLAP", "TICK", "SPARK", "GLITCH", "TEXTURE", "Shadow", "Rumble" };
    ASSERT_EQ (plugin->getBusCount (false), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        const auto* bus = plugin->getBus (false, i);
        EXPECT_EQ (bus->getName(), names[i]);
        // Only Main starts enabled. A disabled bus has an empty current layout, so the stereo
        // width is read from the default layout instead.
        EXPECT_EQ (bus->isEnabled(), i == 0) << names[i];
        EXPECT_EQ (bus->getDefaultLayout().size(), 2) << names[i];
    }
}

TEST_F (HostedPlugin, Parameters)
{
    // The wrapper may add its own bypass parameter; ours are the 437 others, in order.
    juce::Array<juce::AudioProcessorParameter*> ours;
    for (auto* parameter : plugin->getParameters())
        if (parameter != plugin->getBypassParameter())
            ours.add (parameter);

    // Fatal, because the lookups below index up to ours[436].
    ASSERT_EQ (ours.size(), 437);

    // Positions count from 1 and the array from 0: bass_level at 28 is ours[27],
    // shadow_lane0_level at 66 is ours[65].
    const std::pair<int, const char*> positions[] {
        { 28, "bass_level" }, { 43, "lane0_level" }, { 66, "shadow_lane0_level" },
        { 89, "lane1_level" }, { 411, "lab_slot_1_enable" }, { 437, "lab_slot_3_mix" },
    };
    for (const auto& [position, id] : positions)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (ours[position - 1]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), vst3IdFor (id)) << id;
    }
    EXPECT_EQ (ours[27]->getName (100), "Bass Level");
    EXPECT_EQ (ours[65]->getName (100), "THUMP Shadow Level");
}

TEST_F (HostedPlugin, ProcessesFiniteAudio)
{
    // Buses must be enabled before prepareToPlay, and before the channel count is taken from them.
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 512);

    // processBlock reads input and writes output in one buffer, so it needs the larger count: with
    // all buses on, 1 input channel against 11 x 2 = 22 outputs gives 22.
    const auto channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 36, 1.0f), 0);

    // The buffer is not cleared between blocks, so each later block receives the previous output
    // as its input.
    for (int block = 0; block < 4; ++block)
        plugin->processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << ":" << i;

    plugin->releaseResources();
}

// The whole state travels through the host's chunk: a second instance restored from it saves the same state.
TEST_F (HostedPlugin, StateRoundTripsThroughTheHost)
{
    auto* tempo = plugin->getHostedParameter (1);
    auto* panMode = plugin->getHostedParameter (15);
    ASSERT_NE (tempo, nullptr);
    ASSERT_NE (panMode, nullptr);
    // Values are normalised to 0..1, so 1.0 puts the second parameter at the top of its range.
    tempo->setValueNotifyingHost (0.37f);
    panMode->setValueNotifyingHost (1.0f);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // The host keeps the component's chunk (base64 inside its own wrapper): it carries the pattern store.
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (wrapper, nullptr);
    juce::MemoryBlock component;
    ASSERT_NE (wrapper->getChildByName ("IComponent"), nullptr);
    component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText());
    // Built with an explicit size because the chunk is binary: a zero byte would otherwise end the
    // string before the tags searched for below.
    const std::string bytes (static_cast<const char*> (component.getData()), component.getSize());
    EXPECT_NE (bytes.find ("<PATTERN_BANKS>"), std::string::npos);
    EXPECT_NE (bytes.find ("<SAMPLE_LIBRARY>"), std::string::npos);

    juce::String error;
    auto second = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    EXPECT_NEAR (second->getHostedParameter (1)->getValue(), tempo->getValue(), 1.0e-6f);
    EXPECT_EQ (second->getHostedParameter (15)->getValue(), 1.0f);

    juce::MemoryBlock again;
    second->getStateInformation (again);
    // Compares the two saves byte for byte, which also covers state that the two parameter checks
    // above do not reach.
    EXPECT_TRUE (again == saved);

    // A chunk that is not ours leaves the state alone.
    const char junk[] = "not a state at all";
    // sizeof counts the terminating zero, so 19 bytes are passed.
    second->setStateInformation (junk, static_cast<int> (sizeof (junk)));
    EXPECT_NEAR (second->getHostedParameter (1)->getValue(), tempo->getValue(), 1.0e-6f);
}
