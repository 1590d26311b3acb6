// String-pair files: saved through the exchange dialogs and read back, a failed save that
// keeps the old file, and files the parser must refuse.
#include "text/composition/string_pair_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "text/stories/storage_checks.h"
#include "toolbox/files.h"
#include "toolbox/tests/run_program.h"

namespace {

// The text as UTF-16 bytes in host order, as the program writes its files (ASCII and the
// byte-order mark only).
std::string utf16(const std::string& ascii) {
    // Turns each byte into one 16-bit unit, which is right for ASCII alone. The byte-order mark is
    // the exception: its three UTF-8 bytes become the single unit 0xFEFF, with two of them skipped
    // here and the third by the loop's own step.
    std::string out;
    for (size_t i = 0; i < ascii.size(); ++i) {
        char16_t c = static_cast<unsigned char>(ascii[i]);
        if (ascii.compare(i, 3, "\uFEFF") == 0) c = 0xFEFF, i += 2;
        out.append(reinterpret_cast<const char*>(&c), sizeof c);
    }
    return out;
}

// Runs the exchange save and load without a dialog: a chooser set for the test hands out a path in
// a folder of its own and notes what it was asked. Tests steer it through the path and the cancel
// flag, which it reads anew at each call.
class StringPairFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("galley-pairs-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "pairs.xml").string();
        setExchangeFileChooser([this](bool save, const std::string&, const ExchangeFileFilter& filter, FileSpec* out) {
            // The notes are taken before the cancel flag is looked at, so a cancelled call leaves
            // its traces as well.
            seenSave_ = save;
            seenValue_ = filter.value;
            if (cancel_) return false;
            return FileSpecFromPath(path_.c_str(), out) == noErr;
        });
    }
    void TearDown() override {
        // The chooser holds a pointer to this fixture and must be gone before the fixture is. The
        // write failure is switched off too, so that an armed one cannot reach the next test.
        setExchangeFileChooser(nullptr);
        FileFailReplacingWrite(0);
        std::filesystem::remove_all(folder_);
    }
    std::string contents() const { return readWholeFile(path_); }
    void put(const std::string& bytes) const {
        // Opened in binary and cut to nothing first, so the file holds exactly the given bytes,
        // with no line ends changed and nothing left of a longer earlier file.
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Built by pushing one pair after another, because the list owns its pairs through unique
    // pointers and these cannot be copied out of an initializer list.
    static StringPairList listOf(const std::vector<std::pair<std::string, std::string>>& texts) {
        StringPairList list;
        for (const auto& [a, b] : texts) list.push_back(std::make_unique<StringPair>(String(a), String(b)));
        return list;
    }
    static std::vector<std::pair<std::string, std::string>> textsOf(const StringPairList& list) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& p : list) out.emplace_back(p->first.str(), p->second.str());
        return out;
    }

    std::filesystem::path folder_;
    std::string path_;
    bool cancel_ = false;
    bool seenSave_ = false;
    int32_t seenValue_ = 0;
    // The 42 has no other source in these tests, so finding it in the chooser's filter shows that
    // the file's own value was passed on.
    StringPairFile file_{42, fourCC("TEXT")};
};

TEST_F(StringPairFiles, ListsRoundTripAfterThePairsAlreadyHeld) {
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 1000; ++i) many.emplace_back("first " + std::to_string(i), "second " + std::to_string(i));
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {},
        {{"Ärger", "Страница"}, {"頁面", "😀 <&> \"'"}, {"", " "}, {"  two  ", "line\nend\ttab\r"}},
        many,
    };
    // The empty list comes first: it too gives a file that loads with 1, not one taken as
    // unreadable. The later texts hold markup characters, outer spaces and a return, which an XML
    // parser would change or drop if they were written unguarded.
    for (const auto& texts : cases) {
        SCOPED_TRACE(texts.size());
        ASSERT_TRUE(saveStringPairs(file_, listOf(texts)));
        EXPECT_TRUE(seenSave_);
        EXPECT_EQ(seenValue_, 42);
        // The file is UTF-16 after the exchange prefix.
        const std::string bytes = contents();
        const std::u16string prefix = exchangeFilePrefix();
        ASSERT_GE(bytes.size(), prefix.size() * 2);
        EXPECT_EQ(std::memcmp(bytes.data(), prefix.data(), prefix.size() * 2), 0);

        // One pair is already in the list, so the comparison shows that loading appends and
        // neither clears the list nor puts the new pairs in front.
        StringPairList read = listOf({{"held", "before"}});
        ASSERT_EQ(loadStringPairs(file_, read), 1);
        EXPECT_FALSE(seenSave_);
        auto expected = texts;
        expected.insert(expected.begin(), {"held", "before"});
        EXPECT_EQ(textsOf(read), expected);
    }
}

TEST_F(StringPairFiles, TheRootCarriesItsThreeAttributesInOrder) {
    const std::unique_ptr<XmlDocument> document = XmlDocument::create(kPairRootName);
    // The tree is built without saving, so names and order can be checked directly; a round trip
    // alone would also pass if writer and reader shared the same wrong name.
    ASSERT_TRUE(buildStringPairTree(file_, *document, {}));
    const auto attributes = document->root().attributes();
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[0], std::make_pair(std::string(kPairReferenceAttribute), pairFileReferencePath()));
    EXPECT_EQ(attributes[1], std::make_pair(std::string(kPairVersionAttribute), std::string(kPairVersionValue)));
    EXPECT_EQ(attributes[2], std::make_pair(std::string(kPairKindAttribute), std::string(kPairKindValue)));
    EXPECT_TRUE(document->root().childNodes().empty());

    // Each pair is one pair element holding the first and then the second text element,
    // each with its text as its only child, in list order; the attributes follow the pairs.
    const std::unique_ptr<XmlDocument> filled = XmlDocument::create(kPairRootName);
    ASSERT_TRUE(buildStringPairTree(file_, *filled, listOf({{"a1", "b1"}, {"頁", " "}})));
    EXPECT_EQ(filled->root().attributes().size(), 3u);
    const std::vector<XmlElement> pairs = filled->root().childNodes();
    ASSERT_EQ(pairs.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> want = {{"a1", "b1"}, {"頁", " "}};
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pairs[i].name(), kPairElementName);
        const std::vector<XmlElement> texts = pairs[i].childNodes();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].name(), kPairFirstName);
        EXPECT_EQ(texts[1].name(), kPairSecondName);
        ASSERT_EQ(texts[0].childNodes().size(), 1u);
        ASSERT_EQ(texts[1].childNodes().size(), 1u);
        EXPECT_EQ(texts[0].childNodes()[0].value(), want[i].first);
        EXPECT_EQ(texts[1].childNodes()[0].value(), want[i].second);
    }
}

TEST_F(StringPairFiles, CancelsAndFailedSavesLeaveTheOldFile) {
    put("the old file");
    cancel_ = true;
    EXPECT_FALSE(saveStringPairs(file_, listOf({{"a", "b"}})));
    StringPairList list;
    // Loading has three answers: 1 for a file read, 0 for one that could not be read, and 2 for a
    // cancelled dialog. Saving answers false for a cancel and a failure alike.
    EXPECT_EQ(loadStringPairs(file_, list), 2);
    cancel_ = false;
    // A full disk, or a text the file cannot carry: false, and the old file byte for byte.
    FileFailReplacingWrite(1);
    EXPECT_FALSE(saveStringPairs(file_, listOf({{"a", "b"}})));
    EXPECT_EQ(contents(), "the old file");
    // XML 1.0 has no way to carry the control character 7, and a lone 0xC3 is the start of a UTF-8
    // sequence without its second byte, so neither text can be written.
    EXPECT_FALSE(saveStringPairs(file_, listOf({{"bell\x07", "b"}})));
    EXPECT_FALSE(saveStringPairs(file_, listOf({{"a", "\xC3"}})));
    EXPECT_EQ(contents(), "the old file");
    // A list whose file would be too large to read again is not written.
    EXPECT_FALSE(saveStringPairs(file_, listOf({{std::string(size_t(kXmlFileMaximum), 'x'), "b"}})));
    EXPECT_EQ(contents(), "the old file");
    // A file over the reader's limit is not read.
    put("<R><First>" + std::string(size_t(kXmlFileMaximum), 'x') + "</First></R>");
    EXPECT_EQ(loadStringPairs(file_, list), 0);
    EXPECT_TRUE(list.empty());
    // A folder stands at the chosen path: it cannot be written over or read.
    std::filesystem::create_directories(folder_ / "taken");
    // The chooser reads the path at each call, so the next save and load meet the folder.
    path_ = (folder_ / "taken").string();
    EXPECT_FALSE(saveStringPairs(file_, listOf({{"a", "b"}})));
    EXPECT_EQ(loadStringPairs(file_, list), 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(StringPairFiles, TextsArePairedByDocumentOrderAnywhereBelowTheRoot) {
    // An element named include outside the XInclude namespace is no include.
    put("<R><First>one</First><include href=\"elsewhere\"/><x><Second>uno</Second><First>two</First></x>"
        "<Pair><First/><Second><b>bold</b></Second></Pair><First>four</First></R>");
    StringPairList list;
    ASSERT_EQ(loadStringPairs(file_, list), 1);
    // There are four First elements and two Second ones, matched by their number and not by their
    // parent: one goes with uno, two with the second Second. That one counts as empty because its
    // text sits inside a b element. The last two have no partner left and get an empty text.
    EXPECT_EQ(textsOf(list), (std::vector<std::pair<std::string, std::string>>{
                                 {"one", "uno"}, {"two", ""}, {"", ""}, {"four", ""}}));
}

TEST_F(StringPairFiles, FilesThatReachElsewhereAreRefused) {
    const std::string secret = (folder_ / "secret.txt").string();
    {
        // The file really exists beside the pairs, so a parser that followed a reference would
        // find it, and a refusal cannot come from a missing target.
        std::FILE* f = std::fopen(secret.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("secret", f);
        std::fclose(f);
    }
    // Some entries reach for another file through an entity or an include, others merely declare
    // entities or name an outside document type. One is UTF-16, so a search for the declaration in
    // plain bytes would miss it. The last two are a file cut off in the middle and an empty one.
    const std::vector<std::string> files = {
        "<!DOCTYPE R [<!ENTITY e SYSTEM \"file://" + secret + "\">]><R><First>&e;</First></R>",
        "<!DOCTYPE R SYSTEM \"http://127.0.0.1:9/pairs.dtd\"><R><First>a</First></R>",
        "<!DOCTYPE R [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;&a;\">]><R><First>&b;</First></R>",
        "<R xmlns:xi=\"http://www.w3.org/2001/XInclude\"><First><xi:include href=\"" + secret +
            "\" parse=\"text\"/></First></R>",
        "<xi:include xmlns:xi=\"http://www.w3.org/2003/XInclude\" href=\"" + secret + "\"/>",
        "<R><First><include xmlns=\"http://www.w3.org/2001/XInclude\" href=\"" + secret + "\"/></First></R>",
        "<R><First>&undeclared;</First></R>",
        "<?xml version=\"1.0\"?><!-- first --><!DOCTYPE R [<!ENTITY % p SYSTEM \"file://" + secret +
            "\"> %p;]><R><First>a</First></R>",
        utf16("\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE R [<!ENTITY e SYSTEM \"file://" +
              secret + "\">]><R><First>&e;</First></R>"),
        "<R><First>cut",
        "",
    };
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        put(files[i]);
        StringPairList list;
        const uint8_t answer = loadStringPairs(file_, list);
        EXPECT_EQ(answer, 0);
        // The list is checked as well as the answer, because pairs found before the parser gave up
        // must not be left in it.
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
