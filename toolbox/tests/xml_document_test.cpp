/*
 * Checks XmlDocument from outside, through its text and its elements. The first test edits, clones
 * and imports within documents built in memory. The second parses short texts, writes them out and
 * requires the written text to survive another read unchanged, so equality is judged on text() and
 * not on tree nodes. The third goes through parseFile with files in a temporary folder and
 * compares the result code as well as the returned pointer. The tests share no state.
 */
#include "toolbox/xml_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "toolbox/tests/temp_folder.h"

namespace {

TEST(XmlDocument, ElementsAttributesAndCopiesBehaveAsADom) {
    auto doc = XmlDocument::create("root");
    ASSERT_TRUE(doc);
    XmlElement a = doc->root().appendNewElement("a");
    a.setAttribute("k", "1 < 2 & \"3\"");
    a.setAttribute("k", "again");  // replaces
    // The second "a" is nested in the first, so the count of 2 below shows that the search goes
    // through descendants and not just the root's children.
    XmlElement b = a.appendNewElement("a");
    EXPECT_EQ(doc->root().elementsByTagName("a").size(), 2u);
    EXPECT_EQ(b.parent(), a);
    EXPECT_EQ(a.attributes().size(), 1u);
    auto copy = doc->clone();
    // The change is made in the clone; if the two documents shared nodes, the element a would now
    // answer "copy".
    copy->root().childElements()[0].setAttribute("k", "copy");
    EXPECT_EQ(a.attributeOr("k"), "again") << "a deep copy is a document of its own";
    auto back = XmlDocument::parseBytes(doc->text().data(), doc->text().size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), doc->text());
    // The import makes the clone's element one of doc's own, which can then be put into its tree.
    // Passing false leaves the nested "a" behind while the attribute k comes along, as the last
    // two checks confirm. replaceChild takes the new element first and the one to remove second.
    XmlElement fresh = doc->importNode(copy->root().childElements()[0], false);
    EXPECT_TRUE(doc->root().replaceChild(fresh, a));
    EXPECT_EQ(doc->root().childElements()[0].attributeOr("k"), "copy");
    EXPECT_TRUE(doc->root().childElements()[0].childElements().empty()) << "a shallow import";
}

// White space that is an element's only content, with elements appended after the parse,
// must not make the written text read back as another tree (it was kept, so the element
// was written unindented, then dropped on the next read, which indented it).
TEST(XmlDocument, AParsedDocumentWithAppendedElementsReadsBackAsItself) {
    struct Case {
        const char* text;
        const char* appendTo;
        const char* why;
    };
    const Case cases[] = {
        {"<r><a> </a></r>", "a", "a space as the only content"},
        {"<r><a>\n\t\r\n</a><b/></r>", "a", "tabs and line ends as the only content"},
        {"<r><a><b>  </b></a></r>", "b", "blank content one level down"},
        {"<r><a>x<b> </b></a></r>", "b", "blank content inside mixed content"},
        {"<r>  </r>", "r", "blank content of the root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto doc = XmlDocument::parseBytes(c.text, std::strlen(c.text));
        ASSERT_TRUE(doc);
        // The name "r" stands for the root itself; the other names take the first match below it.
        XmlElement target = std::string(c.appendTo) == "r" ? doc->root() : doc->root().elementsByTagName(c.appendTo)[0];
        target.appendNewElement("new").setAttribute("k", "1");
        target.appendNewElement("other");
        // The first writing is the reference: reading it and writing again must give the same
        // bytes, so a difference in blank text or indentation between the two trees shows up here.
        const std::string first = doc->text();
        auto back = XmlDocument::parseBytes(first.data(), first.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->text(), first);
    }
    // Mixed content stays as it stands, the white space between its elements with it.
    for (const char* mixed : {"<a>x <b/> y</a>", "<a>x<b/> <c/></a>", "<a><b/> <c/>y</a>", "<a>x<![CDATA[ ]]><b/> </a>",
                              "<a><![CDATA[z]]> <b/></a>", "<a>x<b> </b> <c/></a>"}) {
        SCOPED_TRACE(mixed);
        const std::string text = std::string("<r>") + mixed + "</r>";
        auto doc = XmlDocument::parseBytes(text.data(), text.size());
        ASSERT_TRUE(doc);
        const std::string written = doc->text();
        std::string expected = mixed;
        // Blank content of an element within the mixed content goes all the same.
        if (expected == "<a>x<b> </b> <c/></a>") expected = "<a>x<b/> <c/></a>";
        // The fragment is searched for within the written text, so the check does not depend on
        // what is written around it. In the last case the blank inside b goes, giving <b/>, while
        // the space between b and c stays.
        EXPECT_NE(written.find(expected), std::string::npos) << written;
        auto back = XmlDocument::parseBytes(written.data(), written.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->text(), written);
    }
}

TEST(XmlDocument, TheParserRefusesDocumentTypesEntitiesAndLargeFiles) {
    TempFolder folder;
    // The file really exists, so a document that points to it cannot be refused merely because the
    // target is missing.
    const std::string secret = folder.pathOf("secret.txt");
    std::ofstream(secret) << "SECRET";
    struct Case {
        std::string text;
        XmlParseResult want;
        const char* why;
    };
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    // Declares the entities b to j: i = 1 gives 'b' and i = 9 gives 'j', the name that the root's
    // content refers to.
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY " + std::string(1, char('a' + i)) + " \"" + std::string(10, '&') + "\">";
    bomb += "]><r>&j;</r>";
    const Case cases[] = {
        {bomb, XmlParseResult::documentType, "an entity bomb"},
        {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r a=\"&x;\">&x;</r>",
         XmlParseResult::documentType, "an external entity"},
        {"<!DOCTYPE r SYSTEM \"" + secret + "\"><r/>", XmlParseResult::documentType, "an external document type"},
        {"<r>&undeclared;</r>", XmlParseResult::malformed, "an undeclared entity"},
        {"<r><unclosed></r>", XmlParseResult::malformed, "not well-formed"},
        {"", XmlParseResult::malformed, "empty"},
        {"<r x=\"&#65;\"/>", XmlParseResult::ok, "a character reference is no entity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = folder.pathOf("case.xml");
        // The cases reuse one path. The stream is a temporary, closed at the end of this
        // statement, so the text is on disk before parseFile reads it.
        std::ofstream(path, std::ios::trunc) << c.text;
        // Starts as ok so that a refusal which forgets to set the code fails the comparison.
        XmlParseResult result = XmlParseResult::ok;
        auto doc = XmlDocument::parseFile(path, &result);
        EXPECT_EQ(result, c.want);
        EXPECT_EQ(doc != nullptr, c.want == XmlParseResult::ok);
        if (doc) {
            EXPECT_EQ(doc->text().find("SECRET"), std::string::npos);
        }
    }
    const std::string big = folder.pathOf("big.xml");
    {
        // The two tags add 7 bytes to kXmlFileMaximum blanks, which puts the file just over the
        // limit. The inner block closes the stream before the file is parsed.
        std::ofstream out(big);
        out << "<r>" << std::string(kXmlFileMaximum, ' ') << "</r>";
    }
    XmlParseResult result = XmlParseResult::ok;
    EXPECT_FALSE(XmlDocument::parseFile(big, &result));
    EXPECT_EQ(result, XmlParseResult::tooLarge);
    // result still holds tooLarge from the call before, so unreadable can only come from this one.
    EXPECT_FALSE(XmlDocument::parseFile(folder.pathOf("missing.xml"), &result));
    EXPECT_EQ(result, XmlParseResult::unreadable);
    EXPECT_FALSE(XmlDocument::parseFile(folder.path(), &result)) << "a folder";
}

}  // namespace
