#include "plugin/PluginProcessor.h"

#include "files/ExclusiveFileLock.h"
#include "files/Folders.h"
#include "plugin/IndependentMidiReader.h"
#include "plugin/MidiExporter.h"
#include "plugin/RandomProgressions.h"
#include "plugin/SequenceState.h"
#include "plugin/StateLimits.h"
#include "support/ClockedWait.h"
#include "support/ParameterValues.h"
#include "support/ProcessorStates.h"
#include "support/SettingsFaults.h"
#include "support/StateBlocks.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace lumvey
{
namespace
{

using test::load;
using test::save;

// A block in the framework's form around the text.
juce::MemoryBlock blockOf(const juce::String& text)
{
    return test::stateBlockOf(text.toStdString());
}

juce::String textOf(const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                  static_cast<int>(block.getSize()) - 9);
}

std::map<juce::String, float> parameterValues(LumveyProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            values[withId->getParameterID()] = withId->convertFrom0to1(withId->getValue());
    return values;
}

void setParameter(LumveyProcessor& processor, const char* id, float plainValue)
{
    test::setPlainValue(processor.parameters, id, plainValue);
}

float parameter(LumveyProcessor& processor, const char* id)
{
    return test::plainValue(processor.parameters, id);
}

Sequence twoChords()
{
    Sequence sequence;
    sequence.key = {2, Mode::Dorian};
    sequence.bpm = 96;
    for (int root : {2, 7})
    {
        Step step;
        step.chord = Chord{root, ChordQuality::MinorSeventh};
        step.notes.notes = {root + 48, root + 51, root + 55, root + 58};
        sequence.steps.push_back(step);
    }
    return sequence;
}

// A full saved state in the text form the processor writes, with the given sequence steps.
juce::String stateText(const juce::String& params, const juce::String& settings,
                       const juce::String& steps)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Lumvey>" + params + "<LumveyState" +
           settings + "><LumveySequence version=\"3\" bpm=\"300\" keyTonic=\"-1\">" + steps +
           "</LumveySequence></LumveyState></Lumvey>";
}

class ProcessorStateTest : public ::testing::Test
{
protected:
    test::TemporaryHome home;
};

TEST_F(ProcessorStateTest, RandomStatesComeBackWithTheSameProgressionParametersAndSettings)
{
    std::mt19937_64 random(7031);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const juce::StringArray providers{"gemini", "openai", "anthropic", "ollama", "local"};
    for (int i = 0; i < 40; ++i)
    {
        SCOPED_TRACE(i);
        LumveyProcessor original;
        for (auto* p : original.getParameters())
            p->setValueNotifyingHost(unit(random));
        original.handleUpdateNowIfNeeded();
        original.scaleLocked = random() % 2 == 0;
        original.rhythmPattern = static_cast<int>(random() % 7);
        original.rhythmAmount = unit(random);
        const auto provider = providers[static_cast<int>(random() % 5)];
        original.settings.setProviderId(provider);
        original.settings.setModel(provider, "model-" + juce::String(i));

        auto sequence = test::randomSequence(random, i * 7);
        if (sequence.steps.empty())
            sequence.steps.push_back(test::randomStep(random));
        original.setSequence(sequence, false);
        const auto block = save(original);

        // Another instance, as a host reopening the project, with the settings file reset.
        LumveyProcessor restored;
        restored.settings.setProviderId("gemini");
        load(restored, block);

        auto expected = sequence;
        materialiseStepStarts(expected);
        expected.source = static_cast<int>(SequenceSource::Restored);
        if (expected.sourceLabel.empty())
            expected.sourceLabel = "Restored from project";
        ASSERT_NE(restored.currentSequence(), nullptr);
        EXPECT_EQ(*restored.currentSequence(), expected);
        EXPECT_EQ(parameterValues(restored), parameterValues(original));
        EXPECT_EQ(restored.scaleLocked.load(), original.scaleLocked.load());
        EXPECT_EQ(restored.rhythmPattern.load(), original.rhythmPattern.load());
        EXPECT_DOUBLE_EQ(restored.rhythmAmount.load(), original.rhythmAmount.load());
        EXPECT_EQ(restored.settings.providerId, provider);
        EXPECT_EQ(restored.settings.model(provider), "model-" + juce::String(i));
        EXPECT_EQ(restored.statusText, "Restored from project");

        // What was restored saves to the same state again, but for the progression's source.
        restored.setSequence(*original.currentSequence(), false);
        EXPECT_EQ(save(restored), block);
    }
}

TEST_F(ProcessorStateTest, WritesTheWrappedSingleLineDocument)
{
    LumveyProcessor processor;
    const auto block = save(processor);
    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*>(block.getData());
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const auto text = textOf(block);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Lumvey>")) << text;
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumChildElements(), 31) << "30 PARAM children and the processor's own";
    const auto* saved = xml->getChildElement(30);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getTagName(), "LumveyState");
    juce::StringArray attributes;
    for (int i = 0; i < saved->getNumAttributes(); ++i)
        attributes.add(saved->getAttributeName(i) + "=" + saved->getAttributeValue(i));
    EXPECT_EQ(attributes.joinIntoString(" "),
              "providerId=gemini model= scaleLocked=0 rhythmPattern=1 rhythmAmount=0.7");
    ASSERT_EQ(saved->getNumChildElements(), 1);
    EXPECT_EQ(saved->getChildElement(0)->getTagName(), "LumveySequence");
    EXPECT_EQ(saved->getChildElement(0)->getNumChildElements(), 0)
        << "the empty default progression";

    EXPECT_EQ(save(processor), block) << "saving twice without changes gives the same bytes";
}

// A processor that holds something other than the defaults everywhere a state could change it.
class ProcessorWithStateTest : public ProcessorStateTest
{
protected:
    void SetUp() override
    {
        setParameter(processor, "bpm", 133.0f);
        setParameter(processor, "voicingStyle", 3.0f);
        setParameter(processor, "arpMode", 2.0f);
        processor.handleUpdateNowIfNeeded();
        processor.scaleLocked = true;
        processor.rhythmPattern = 4;
        processor.rhythmAmount = 0.25;
        processor.settings.setProviderId("anthropic");
        processor.setSequence(twoChords(), false);
        processor.statusText = "Before";
        before = save(processor);
        sequenceBefore = processor.currentSequence();
    }

    // Nothing changed but the status line, which says why the state was not restored.
    void expectUnchanged(const juce::String& status) const
    {
        EXPECT_EQ(save(const_cast<LumveyProcessor&>(processor)), before);
        EXPECT_EQ(processor.currentSequence(), sequenceBefore);
        EXPECT_EQ(processor.statusText, status);
        EXPECT_EQ(processor.settings.providerId, "anthropic");
    }

    LumveyProcessor processor;
    juce::MemoryBlock before;
    std::shared_ptr<const Sequence> sequenceBefore;
};

TEST_F(ProcessorWithStateTest, ABlockThatIsNoStateOfOursChangesNothing)
{
    const auto good = blockOf(stateText("<PARAM id=\"bpm\" value=\"80.0\"/>", " scaleLocked=\"0\"",
                                        "<Step root=\"5\"/>"));
    auto wrongMagic = good;
    static_cast<char*>(wrongMagic.getData())[1] = 0;
    auto zeroLength = good;
    static_cast<juce::uint32*>(zeroLength.getData())[1] = 0;
    const juce::MemoryBlock truncated(good.getData(), good.getSize() / 2);
    const juce::MemoryBlock headerOnly(good.getData(), 8);
    juce::MemoryOutputStream deep;
    deep << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Lumvey>";
    for (int i = 0; i < 100000; ++i)
        deep << "<LumveyState>";

    const juce::String damaged = "Not restored: the saved state is damaged";
    const juce::String anotherPlugIns = "Not restored: the saved state belongs to another plug-in";
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        juce::String status;
    };
    const Case cases[] = {
        {"empty", {}, damaged},
        {"exactly 8 bytes", headerOnly, damaged},
        {"wrong magic", wrongMagic, damaged},
        {"zero length", zeroLength, damaged},
        {"truncated", truncated,
         "Not restored: the saved state holds markup this plug-in cannot read"},
        {"not XML", blockOf("{\"bpm\": 80}"), damaged},
        {"another plug-in's root",
         blockOf(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OtherSynth><PARAM id=\"bpm\" "
             "value=\"80.0\"/>"
             "<LumveyState scaleLocked=\"0\"><LumveySequence><Step/></LumveySequence></LumveyState>"
             "</OtherSynth>"),
         anotherPlugIns},
        {"root differing in case",
         blockOf(stateText("", "", "<Step/>").replace("Lumvey>", "lumvey>")), anotherPlugIns},
        {"invalid UTF-8",
         []
         {
             juce::MemoryBlock b = blockOf(stateText("", "", "<Step roman=\"xx\"/>"));
             auto* text = static_cast<char*>(b.getData());
             for (size_t i = 0; i + 1 < b.getSize(); ++i)
                 if (text[i] == 'x')
                     text[i] = '\xff';
             return b;
         }(),
         damaged},
        {"an instruction the parser loops on", blockOf(stateText("", "", "<Step/><?x?>text")),
         "Not restored: the saved state holds markup this plug-in cannot read"},
        {"nested a hundred thousand levels deep", blockOf(deep.toString()),
         "Not restored: the saved state nests more than 64 levels deep"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor.statusText = "Before";
        load(processor, c.block);
        expectUnchanged(c.status);
    }
}

TEST_F(ProcessorWithStateTest, ALengthFieldBeyondTheBlockReadsTheBytesThatArePresent)
{
    auto block = blockOf(stateText("<PARAM id=\"bpm\" value=\"80.0\"/>", "", "<Step root=\"5\"/>"));
    static_cast<juce::uint32*>(block.getData())[1] = juce::ByteOrder::swapIfBigEndian(0x7fffffffu);
    load(processor, block);
    EXPECT_FLOAT_EQ(parameter(processor, "bpm"), 80.0f);
    ASSERT_EQ(processor.currentSequence()->steps.size(), 1u);
}

TEST_F(ProcessorWithStateTest, GarbageIsReadWithTheDefaultsAndLimits)
{
    load(processor,
         blockOf(stateText(
             "<PARAM id=\"bpm\" value=\"nan\"/><PARAM id=\"arpMode\" value=\"1e9\"/>"
             "<PARAM id=\"strum\" value=\"-inf\"/><PARAM id=\"octaveShift\" value=\"two\"/>",
             " providerId=\"nobody\" model=\"\" scaleLocked=\"maybe\" rhythmPattern=\"99\""
             " rhythmAmount=\"nan\"",
             "<Step velocity=\"900\" quality=\"77\" notes=\"60,x,500\"/>")));

    EXPECT_FLOAT_EQ(parameter(processor, "bpm"), 110.0f) << "unreadable: the default";
    EXPECT_FLOAT_EQ(parameter(processor, "arpMode"), 7.0f) << "held to the range";
    EXPECT_FLOAT_EQ(parameter(processor, "strum"), -1.0f);
    EXPECT_FLOAT_EQ(parameter(processor, "octaveShift"), 0.0f);
    EXPECT_FLOAT_EQ(parameter(processor, "voicingStyle"), 0.0f) << "absent: the default";
    EXPECT_FALSE(processor.scaleLocked.load());
    EXPECT_EQ(processor.rhythmPattern.load(), 6);
    EXPECT_DOUBLE_EQ(processor.rhythmAmount.load(), 0.7);
    EXPECT_EQ(processor.settings.providerId, "anthropic") << "an unknown provider is ignored";
    EXPECT_EQ(processor.settings.model("anthropic"), "");

    const auto sequence = processor.currentSequence();
    ASSERT_EQ(sequence->steps.size(), 1u);
    EXPECT_EQ(sequence->bpm, 220);
    EXPECT_EQ(sequence->key.tonic, 11);
    EXPECT_EQ(sequence->steps[0].velocity, 127);
    EXPECT_EQ(sequence->steps[0].chord->quality, ChordQuality::Power);
    // An item reads as its leading integer, so a word is note 0; 500 is no MIDI note.
    EXPECT_EQ(sequence->steps[0].notes.notes, (std::vector<int>{60, 0}));
    EXPECT_EQ(sequence->source, static_cast<int>(SequenceSource::Restored));
    EXPECT_EQ(sequence->sourceLabel, "Restored from project");
    EXPECT_EQ(processor.statusText, "Restored from project");
}

TEST_F(ProcessorWithStateTest, NumbersBeyondEveryRangeAreHeldAtTheLimits)
{
    // Texts on which the framework's own number reader overflows its exponent arithmetic.
    load(processor, blockOf(stateText("<PARAM id=\"bpm\" value=\"1E4674407370955\"/>"
                                      "<PARAM id=\"strum\" value=\"-1e99999999999999999999\"/>"
                                      "<PARAM id=\"notOurs\" value=\"1E4674407370955\"/>",
                                      " rhythmAmount=\"1E4674407370955\"", "<Step/>")));
    EXPECT_FLOAT_EQ(parameter(processor, "bpm"), static_cast<float>(highestTempo));
    EXPECT_FLOAT_EQ(parameter(processor, "strum"), -1.0f);
    EXPECT_DOUBLE_EQ(processor.rhythmAmount.load(), 1.0);
    EXPECT_TRUE(
        textOf(save(processor)).contains("<PARAM id=\"notOurs\" value=\"1E4674407370955\"/>"))
        << "a child that is no parameter of ours stays as it was";
}

TEST_F(ProcessorWithStateTest, AStateWithoutStepsRestoresParametersAndSettingsOnly)
{
    int statusCalls = 0;
    processor.onStatusChanged = [&]
    {
        ++statusCalls;
    };
    load(processor,
         blockOf(stateText("<PARAM id=\"bpm\" value=\"90.0\"/>",
                           " providerId=\"openai\" model=\"gpt-x\" rhythmPattern=\"2\"", "")));
    EXPECT_FLOAT_EQ(parameter(processor, "bpm"), 90.0f);
    EXPECT_EQ(processor.settings.providerId, "openai");
    EXPECT_EQ(processor.settings.model("openai"), "gpt-x");
    EXPECT_EQ(processor.rhythmPattern.load(), 2);
    EXPECT_EQ(processor.currentSequence(), sequenceBefore);
    EXPECT_EQ(processor.statusText, "Before");
    EXPECT_EQ(statusCalls, 0);
}

// A restore makes the state's provider and model the settings. When the settings file cannot
// take them, the status line says so after what the restore says, and the processor uses them
// all the same until it closes.
TEST_F(ProcessorWithStateTest, ARestoreWhoseSettingsCannotBeSavedSaysSo)
{
    const juce::String problem = "Could not save the settings: \"config.json\" is a folder.";
    struct Case
    {
        const char* name;
        juce::String steps;
        juce::String status;
    };
    const std::vector<Case> cases = {
        {"with steps", "<Step root=\"5\"/>", "Restored from project. " + problem},
        {"without steps", "", problem},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::SettingsFaultScope fault(test::SettingsFault::ConfigIsFolder, "kept");
        processor.statusText = "Before";
        load(processor, blockOf(stateText("", " providerId=\"openai\" model=\"gpt-x\"", c.steps)));
        EXPECT_EQ(processor.statusText, c.status);
        EXPECT_EQ(processor.settings.providerId, "openai");
        EXPECT_EQ(processor.settings.model("openai"), "gpt-x");
        EXPECT_TRUE(fault.guardedFileIntact("kept"));
        processor.settings.setProviderId("anthropic");
    }
}

// A state whose provider and model both differ from the settings changes them in one change:
// with another writer holding the settings file, the restore waits for it once, not once for
// each, and says so as any failed save does.
TEST_F(ProcessorWithStateTest, ARestoreWithTheSettingsLockHeldWaitsOnce)
{
    using namespace std::chrono_literals;
    const auto lockFile = LumveySettings::lockFile();
    ASSERT_EQ(makePrivateFolder(lockFile.getParentDirectory()), 0);
    // Another opening of the lock file holds it, as another process's would.
    std::optional<ExclusiveFileLock> holder;
    holder.emplace(lockFile);
    ASSERT_EQ(holder->error(), 0);
    test::ClockedWait clock;
    processor.settings.lockWait = clock.on(processor.settings.lockWait);

    load(processor,
         blockOf(stateText("", " providerId=\"openai\" model=\"gpt-x\"", "<Step root=\"5\"/>")));
    EXPECT_EQ(clock.paused(), 2000ms) << "one wait for the lock; two would be 4,000 ms";
    EXPECT_EQ(processor.statusText, "Restored from project. Could not save the settings: another "
                                    "Lumvey is saving them. Try again.");
    EXPECT_EQ(processor.settings.providerId, "openai");
    EXPECT_EQ(processor.settings.model("openai"), "gpt-x");

    // Held, and written with the next change once the lock is free.
    holder.reset();
    EXPECT_FALSE(processor.settings.setTheme("light").failed());
    const LumveySettings next;
    EXPECT_EQ(next.providerId, "openai");
    EXPECT_EQ(next.model("openai"), "gpt-x");
}

TEST_F(ProcessorWithStateTest, AStateWithoutTheProcessorsOwnPartRestoresOnlyParameters)
{
    load(processor, blockOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Lumvey><PARAM id=\"bpm\" "
                            "value=\"70.0\"/></Lumvey>"));
    EXPECT_FLOAT_EQ(parameter(processor, "bpm"), 70.0f);
    EXPECT_FLOAT_EQ(parameter(processor, "arpMode"), 0.0f) << "a missing PARAM takes its default";
    EXPECT_TRUE(processor.scaleLocked.load());
    EXPECT_EQ(processor.rhythmPattern.load(), 4);
    EXPECT_EQ(processor.currentSequence(), sequenceBefore);
}

TEST_F(ProcessorWithStateTest, TheRestoredProgressionKeepsItsNotesAndTheHistoryStays)
{
    processor.captureUndo();
    const int undoSteps = processor.undoCount();
    int published = 0;
    processor.onSequenceChanged = [&]
    {
        ++published;
    };

    // Stored with the Close voicing and notes no voicer would choose.
    load(processor, blockOf(stateText("<PARAM id=\"voicingStyle\" value=\"0.0\"/>", "",
                                      "<Step root=\"0\" notes=\"30,90,31\"/>")));
    processor.handleUpdateNowIfNeeded();

    EXPECT_EQ(published, 1);
    EXPECT_EQ(processor.currentSequence()->steps[0].notes.notes, (std::vector<int>{30, 90, 31}));
    EXPECT_EQ(processor.undoCount(), undoSteps);
    EXPECT_EQ(processor.player.pendingSequence->sequence, processor.currentSequence());
}

// However hostile the model name a state carries, the settings file that restoring it writes
// reads back whole: provider, models and every key. A name that is no short printable text is
// ignored, as an unknown provider id is.
TEST_F(ProcessorStateTest, AModelNameFromAStateNeverCostsTheStoredSettings)
{
    const std::string before = "gpt-before";
    const std::string bmpOutside = "\xf0\x9f\x8e\xb5"; // U+1F3B5
    const std::string longest(LumveySettings::longestModelName, 'm');
    struct Case
    {
        const char* name;
        std::string model;    // the attribute's text as the document holds it
        std::string restored; // the model stored for the restored provider afterwards
        // The provider the state selects; null where the state may be refused as a whole.
        const char* provider = "openai";
    };
    const std::vector<Case> cases = {
        {"bell as a character reference", "gpt&#7;x", before},
        {"bell as a raw byte", "gpt\ax", before},
        {"line feed as a character reference", "gpt&#10;x", before},
        {"escape as a character reference", "&#27;[31mred", before},
        {"delete as a raw byte", "gpt\x7fx", before},
        {"NUL as a character reference", "gpt&#0;x", "gptx"},
        {"NUL as a raw byte", std::string("gpt\0x", 5), before, nullptr},
        {"quote, backslash, slash and escapes as text", R"(a&quot;b\c/d\a\u0007\n&amp;)",
         R"(a"b\c/d\a\u0007\n&)"},
        {"beyond the Basic Multilingual Plane as a reference", "note &#x1F3B5;",
         "note " + bmpOutside},
        {"beyond the Basic Multilingual Plane as UTF-8", "note " + bmpOutside,
         "note " + bmpOutside},
        {"beyond Unicode as a character reference", "m&#x110000;", before},
        {"a surrogate as a character reference", "m&#xD800;", before},
        {"a surrogate pair as two references", "m&#xD83C;&#xDFB5;", before},
        {"the longest name taken", longest, longest},
        {"one character more", longest + "m", before},
        {"5 MB", std::string(5 << 20, 'm'), before, nullptr},
    };
    const std::map<juce::String, juce::String> keys = {
        {"openai", "sk-openai-kept-0001"},
        {"anthropic", "sk-ant-kept-0002"},
        {"gemini", "AIza-kept-0003"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LumveySettings::configFile().getParentDirectory().deleteRecursively();
        {
            LumveySettings stored;
            const juce::ScopedLock scoped(stored.lock);
            stored.providerId = "anthropic";
            stored.models.set("openai", before);
            stored.models.set("anthropic", "claude-before");
            for (const auto& [id, key] : keys)
                stored.apiKeys.set(id, key);
            stored.save();
        }

        LumveyProcessor processor;
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Lumvey><LumveyState "
                          "providerId=\"openai\" model=\"" +
                          c.model + "\"/></Lumvey>";
        load(processor, test::stateBlockOf(text));

        const LumveySettings fresh; // as the next launch reads the file
        EXPECT_EQ(fresh.providerId, processor.settings.providerId);
        if (c.provider != nullptr)
        {
            EXPECT_EQ(fresh.providerId, c.provider);
        }
        EXPECT_EQ(fresh.model("openai"), juce::String::fromUTF8(c.restored.c_str()));
        EXPECT_EQ(processor.settings.model("openai"), fresh.model("openai"));
        EXPECT_EQ(fresh.model("anthropic"), "claude-before");
        EXPECT_EQ(fresh.apiKeys.size(), static_cast<int>(keys.size()));
        for (const auto& [id, key] : keys)
            EXPECT_EQ(fresh.apiKeys[id], key) << id;
        EXPECT_LT(LumveySettings::configFile().getSize(), 4096);
    }
}

TEST_F(ProcessorStateTest, AHugeNumberOfStepsIsRestored)
{
    juce::MemoryOutputStream steps; // a String would copy itself on every append
    for (int i = 0; i < 50000; ++i)
        steps << "<Step durationTicks=\"96\" root=\"" << (i % 12) << "\"/>";
    LumveyProcessor processor;
    load(processor, blockOf(stateText("", "", steps.toString())));
    const auto sequence = processor.currentSequence();
    ASSERT_EQ(sequence->steps.size(), 50000u);
    EXPECT_EQ(sequence->steps.back().start, Beats{49999 * 96});

    // The parameter tree keeps none of the steps (each would cost it hundreds of bytes, and
    // every save a copy); the save writes them from the progression.
    EXPECT_FALSE(processor.parameters.state.getChildWithName("LumveyState")
                     .getChildWithName(state::ids::LumveySequence)
                     .isValid());
    LumveyProcessor reopened;
    load(reopened, save(processor));
    EXPECT_EQ(*reopened.currentSequence(), *sequence);
}

// A state far larger than any this program writes costs memory in proportion to its number of
// elements, whatever their size: beyond the limit it changes nothing.
TEST_F(ProcessorWithStateTest, AStateOfMoreElementsThanTheLimitChangesNothing)
{
    // With the root, 30 parameters, the processor's own part and the progression's, 99,967
    // steps make the 100,000 elements a state may hold.
    const auto saved = textOf(before);
    const auto parameters = saved.fromFirstOccurrenceOf("<Lumvey>", false, false)
                                .upToFirstOccurrenceOf("<LumveyState", false, false);
    ASSERT_EQ(parameters.indexOf("<LumveySequence"), -1);
    const auto withSteps = [](int count, const juce::String& params)
    {
        juce::MemoryOutputStream steps;
        for (int i = 0; i < count; ++i)
            steps << "<Step durationTicks=\"96\"/>";
        return blockOf(stateText(params, "", steps.toString()));
    };
    const struct
    {
        int count;
        const char* status;
    } cases[] = {
        {99968, "Not restored: the saved state holds more than 100,000 elements"},
        {200000, "Not restored: the saved state holds more than 100,000 elements"},
        {2000000, "Not restored: the saved state is larger than 32 MiB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        load(processor, withSteps(c.count, parameters));
        expectUnchanged(c.status);
    }

    // One parameter written 30 times: the reader takes the document, but the state it would
    // leave saves every parameter once besides, 29 elements more than a state may hold. It would
    // not be restored next time, so it is not restored now.
    processor.statusText = "Before";
    load(processor,
         withSteps(99967, juce::String::repeatedString("<PARAM id=\"bpm\" value=\"90\"/>", 30)));
    expectUnchanged("Not restored: the saved state holds more than 100,000 elements");

    load(processor, withSteps(99967, parameters));
    ASSERT_EQ(processor.currentSequence()->steps.size(), 99967u);
    EXPECT_EQ(processor.statusText, "Restored from project");
    LumveyProcessor reopened;
    load(reopened, save(processor));
    EXPECT_EQ(reopened.currentSequence()->steps.size(), 99967u);
}

// A state beyond any bound of the format changes nothing at all, whichever layer finds it: the
// document's shape before it is parsed, a step's bounds before anything is applied. Each case
// also carries a tempo that would change a parameter.
TEST_F(ProcessorWithStateTest, AStateBeyondAnyBoundChangesNothing)
{
    namespace limits = state::limits;
    const auto repeated = [](int count, const juce::String& item)
    {
        juce::StringArray items;
        for (int i = 0; i < count; ++i)
            items.add(item);
        return items.joinIntoString(",");
    };
    const auto rootAttributes = [](int count)
    {
        juce::String attributes;
        for (int i = 0; i < count; ++i)
            attributes << " junk" << i << "=\"1\"";
        return attributes;
    };
    const auto state = [](const juce::String& rootAttributes, const juce::String& step)
    {
        return stateText("<PARAM id=\"bpm\" value=\"80.0\"/>", "", "<Step " + step + "/>")
            .replaceFirstOccurrenceOf("<Lumvey>", "<Lumvey" + rootAttributes + ">");
    };

    // Each case: the root's attributes and the step's at the bound, then just past it, and
    // what the status line says of that.
    struct Case
    {
        const char* name;
        juce::String rootAtTheBound;
        juce::String stepAtTheBound;
        juce::String rootPastIt;
        juce::String stepPastIt;
        const char* status;
    };
    const auto number = [](std::int64_t value)
    {
        return "\"" + juce::String(value) + "\"";
    };
    const Case cases[] = {
        {"attributes on the root", rootAttributes(limits::attributesPerElement), "",
         rootAttributes(limits::attributesPerElement + 1), "",
         "Not restored: an element of the saved state holds more than 64 attributes"},
        {"a step's start", "", "startTicks=" + number(limits::latestStartTicks), "",
         "startTicks=" + number(limits::latestStartTicks + 1),
         "Not restored: a chord of the saved state starts after tick 16,777,216"},
        {"a step's length", "", "durationTicks=" + number(limits::longestStepTicks), "",
         "durationTicks=" + number(limits::longestStepTicks + 1),
         "Not restored: a chord of the saved state is longer than 1,024 beats"},
        {"a step's notes", "", "notes=\"" + repeated(limits::notesPerStep, "60") + "\"", "",
         "notes=\"" + repeated(limits::notesPerStep + 1, "60") + "\"",
         "Not restored: a chord of the saved state holds more than 256 notes"},
        {"a step's drawn notes", "",
         "editedNotes=\"" + repeated(limits::drawnNotesPerStep, "60@0+96") + "\"", "",
         "editedNotes=\"" + repeated(limits::drawnNotesPerStep + 1, "60@0+96") + "\"",
         "Not restored: a chord of the saved state holds more than 1,024 hand-drawn notes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor.statusText = "Before";
        load(processor, blockOf(state(c.rootPastIt, c.stepPastIt)));
        expectUnchanged(c.status);

        LumveyProcessor atTheBound;
        load(atTheBound, blockOf(state(c.rootAtTheBound, c.stepAtTheBound)));
        EXPECT_EQ(parameter(atTheBound, "bpm"), 80.0f);
        EXPECT_EQ(atTheBound.currentSequence()->steps.size(), 1u);
    }
}

// The bounds no other case here passes: each refused state says which, and changes nothing.
TEST_F(ProcessorWithStateTest, EachRefusedStateSaysWhichBoundItPasses)
{
    namespace limits = state::limits;
    const auto withRootChildren = [](const juce::String& children)
    {
        return blockOf(stateText("", "", "<Step/>")
                           .replaceFirstOccurrenceOf("<LumveyState", children + "<LumveyState"));
    };
    const auto withRootAttributes = [](const juce::String& attributes)
    {
        return blockOf(stateText("", "", "<Step/>")
                           .replaceFirstOccurrenceOf("<Lumvey>", "<Lumvey" + attributes + ">"));
    };
    // Elements holding as many attributes as one may, named from `first` on, `count` in all.
    const auto junk = [](int count, int first, bool cycleNames)
    {
        juce::MemoryOutputStream out;
        for (int done = 0; done < count;)
        {
            out << "<Junk";
            for (int i = 0; i < limits::attributesPerElement && done < count; ++i, ++done)
                out << " n" << (cycleNames ? i : first + done) << "=\"\"";
            out << "/>";
        }
        return out.toString();
    };
    const auto drawnSteps = [](int steps)
    {
        juce::StringArray notes;
        for (int i = 0; i < limits::drawnNotesPerStep; ++i)
            notes.add("60@0+96");
        return juce::String::repeatedString(
            "<Step editedNotes=\"" + notes.joinIntoString(",") + "\"/>", steps);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        const char* status;
    };
    const Case cases[] = {
        {"attributes in all", withRootChildren(junk(limits::attributes, 0, true)),
         "Not restored: the saved state holds more than 1,600,000 attributes"},
        {"different names", withRootChildren(junk(limits::distinctNames, 0, false)),
         "Not restored: the saved state uses more than 1,024 different names"},
        {"a name's length",
         withRootAttributes(" " + juce::String::repeatedString("n", 257) + "=\"1\""),
         "Not restored: a name in the saved state is longer than 256 bytes"},
        {"a value's length",
         withRootAttributes(" junk=\"" + juce::String::repeatedString("v", limits::valueBytes + 1) +
                            "\""),
         "Not restored: a value in the saved state is longer than 1 MiB"},
        {"the text", withRootChildren(juce::String::repeatedString("t", limits::textBytes)),
         "Not restored: the saved state is larger than 32 MiB"},
        {"drawn notes in all",
         blockOf(stateText("", "",
                           drawnSteps(limits::drawnNotesInAll / limits::drawnNotesPerStep + 1))),
         "Not restored: the saved state holds more than 16,384 hand-drawn notes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor.statusText = "Before";
        int statusCalls = 0;
        processor.onStatusChanged = [&]
        {
            ++statusCalls;
        };
        load(processor, c.block);
        expectUnchanged(c.status);
        EXPECT_EQ(statusCalls, 1);
    }
}

// The file holds each restored note at the tick where the progression has it, up to the latest
// start a saved step may have: read back by an independent reader, at 960 ticks per beat.
TEST_F(ProcessorStateTest, RestoredStepsExportWhereTheyStand)
{
    const std::vector<std::int64_t> starts = {
        0, 384, 100'000, 1'000'003, 9'999'999, state::limits::latestStartTicks};
    juce::String steps;
    for (const auto start : starts)
        steps << "<Step startTicks=\"" << juce::String(start)
              << "\" durationTicks=\"96\" root=\"0\" notes=\"60\"/>";
    LumveyProcessor processor;
    load(processor, blockOf(stateText("", "", steps)));
    ASSERT_EQ(processor.currentSequence()->steps.size(), starts.size());

    const auto file = home.folder.getChildFile("restored.mid");
    ASSERT_TRUE(
        MidiExporter::writeToFile(*processor.currentSequence(), file, PlayFeel{}).wasWritten());
    const auto read = test::readMidiFileIndependently(file);
    ASSERT_TRUE(read.isObject()) << "mido could not read the file";
    std::vector<std::int64_t> noteOns;
    for (const auto& message : *read["tracks"][1]["messages"].getArray())
        if (message["type"].toString() == "note_on")
            noteOns.push_back(static_cast<juce::int64>(message["tick"]));
    std::vector<std::int64_t> expected;
    for (const auto start : starts)
        expected.push_back(start * 10);
    EXPECT_EQ(noteOns, expected);
}

TEST_F(ProcessorStateTest, TheStandaloneWindowIgnoresTheStateItReloadsBeforeTheEditorExists)
{
    LumveyProcessor source;
    setParameter(source, "bpm", 150.0f);
    source.setSequence(twoChords(), false);
    const auto block = save(source);

    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    LumveyProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

    load(standalone, block);
    EXPECT_FLOAT_EQ(parameter(standalone, "bpm"), 110.0f);
    EXPECT_TRUE(standalone.currentSequence()->steps.empty());

    standalone.editorCreated = true; // as createEditor leaves it
    load(standalone, block);
    EXPECT_FLOAT_EQ(parameter(standalone, "bpm"), 150.0f);
    EXPECT_EQ(standalone.currentSequence()->steps.size(), 2u);
}

} // namespace
} // namespace lumvey
