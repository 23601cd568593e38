/*
 * Tests pin down how TXMLTag finds, reads, writes, copies and deletes elements and attributes, and
 * the exact bytes it saves. Each test either loads a string or starts a new document. It then acts
 * through the node handles the object returns and compares the results, or the saved body after
 * the fixed Shift_JIS declaration. The indentation tests also check that saving twice, or
 * reloading a save, gives the same bytes, so layout added by one save does not pile up on the
 * next.
 */
#include "core/document/UnitXMLTag.h"

#include <gtest/gtest.h>
#include <utility>

namespace kivora {
namespace {

// Every save is expected to start with exactly this declaration; Body strips it and flags the test
// if it differs.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n";

// The document part of saved bytes (ASCII-only documents read the same in Shift_JIS).
std::string Body(TXMLTag& xml) {
    const std::string bytes = xml.SaveToBytes();
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; a wrong
    // declaration is reported and the body is still returned for comparison.
    EXPECT_EQ(bytes.substr(0, kDeclaration.size()), kDeclaration);
    // The body keeps the final line feed the save adds, so every expected body below ends with
    // one.
    return bytes.substr(kDeclaration.size());
}

TEST(XmlTagPaths, FollowsNamesAndDropsUpToTwoPercentSigns) {
    TXMLTag xml;
    xml.LoadFromString("<ROOT><a><b>1</b><b>2</b></a><_b>x</_b></ROOT>");
    XmlNode root = xml.RootTag();
    ASSERT_NE(root, nullptr);
    // A path holds one name per level, and each step takes the first child with that name, so this
    // reaches the first b, whose text is 1.
    EXPECT_EQ(xml.ReadText(xml.FindTag(root, {"a", "b"})), "1");
    // Up to two leading % signs are dropped from each step before matching, so %a and %%b match a
    // and b.
    EXPECT_EQ(xml.ReadText(xml.FindTag(root, {"%a", "%%b"})), "1");
    EXPECT_EQ(xml.FindTag(root, "%%%a"), nullptr); // a third "%" stays part of the name
    EXPECT_EQ(xml.FindTag(root, {"a", "c"}), nullptr);
    // A null start gives null, so a failed lookup can be passed straight into the next lookup.
    EXPECT_EQ(xml.FindTag(nullptr, "a"), nullptr);
    // NextSameTag moves to the following sibling with the same name; from the first b it reaches
    // the second, whose text is 2.
    EXPECT_EQ(xml.ReadText(TXMLTag::NextSameTag(xml.FindTag(root, {"a", "b"}))), "2");
    // Past the last same-named sibling it gives null, which is what ends a walk over repeated
    // elements.
    EXPECT_EQ(TXMLTag::NextSameTag(TXMLTag::NextSameTag(xml.FindTag(root, {"a", "b"}))), nullptr);
}

TEST(XmlTagText, ValueIsFirstTextThatIsNotJustALineFeed) {
    struct Case {
        const char* xml;
        std::optional<std::string> value;
    };
    // Whitespace-only text around a single line feed counts as indentation and is skipped, so the
    // search goes on to the next text. Whitespace with no line feed, or with two, is a value as
    // written. CDATA content counts as text.
    const Case cases[] = {
        {"<ROOT>\n  <x/>\n</ROOT>", std::nullopt},      // indentation only
        {"<ROOT>  </ROOT>", "  "},                      // two spaces are a value
        {"<ROOT>\n\xE3\x80\x80 </ROOT>", std::nullopt}, // ideographic space trims too
        {"<ROOT>\n  <x/>abc</ROOT>", "abc"},
        {"<ROOT>\n\n</ROOT>", "\n\n"}, // two line feeds are not one
        {"<ROOT/>", std::nullopt},
        {"<ROOT><![CDATA[a<b]]></ROOT>", "a<b"},
    };
    for (const auto& c : cases) {
        TXMLTag xml;
        xml.LoadFromString(c.xml);
        // nullopt means no text qualified, as opposed to an empty string value.
        EXPECT_EQ(TXMLTag::TagValue(xml.RootTag()), c.value) << c.xml;
        // When the root exists but has no value, ReadText gives the empty string and not the
        // default.
        EXPECT_EQ(xml.ReadText(xml.RootTag(), {}, "def"), c.value.value_or("")) << c.xml;
    }
}

TEST(XmlTagText, DefaultsOnlyForMissingElements) {
    TXMLTag xml;
    // The values carry a thousands comma with a trailing 円, a fraction and a double-byte minus, to
    // show what the numeric readers keep and what they drop.
    xml.LoadFromString("<ROOT><empty/><n>1,234円</n><f>2.9</f><m>－5</m><t>x</t></ROOT>");
    XmlNode root = xml.RootTag();
    EXPECT_EQ(xml.ReadText(root, "missing", "def"), "def");
    // An element that exists without text reads as empty; only a missing element gets the default.
    EXPECT_EQ(xml.ReadText(root, "empty", "def"), "");
    EXPECT_EQ(xml.ReadText(nullptr, "n", "def"), "def");

    struct Case {
        const char* name;
        std::int64_t integer;
        double real;
        bool boolean;
    };
    // The integer reader gives 2 for 2.9, so it does not round. The booleans follow the number:
    // 1234, 2.9 and 5 are true, while 0 and text with no digits are false.
    const Case cases[] = {
        {"missing", 7, 7.5, true}, // the defaults passed below
        {"empty", 0, 0, false},    // exists without a value: 0, not the default
        {"n", 1234, 1234, true},   {"f", 2, 2.9, true}, {"m", 5, 5, true}, // the double-byte minus is dropped
        {"t", 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xml.ReadTextInt(root, c.name, 7), c.integer) << c.name;
        EXPECT_DOUBLE_EQ(xml.ReadTextFloat(root, c.name, 7.5), c.real) << c.name;
        EXPECT_EQ(xml.ReadTextBool(root, c.name, true), c.boolean) << c.name;
    }
}

TEST(XmlTagText, WritesNumbersAndReplacesTheFirstText) {
    TXMLTag xml;
    xml.NewDocument();
    XmlNode root = xml.RootTag();
    // 1.23456789012 is expected back as 1.23456789, and 3 is written with no fraction.
    xml.WriteTextFloat(root, 1.23456789012, "f");
    xml.WriteTextFloat(root, 3, "g");
    xml.WriteTextInt(root, -42, "i");
    // Booleans are written as 1 and 0, the form ReadTextBool reads back.
    xml.WriteTextBool(root, true, "b");
    // An empty value still creates the element, and it saves as <e></e> rather than the
    // self-closing form AddTag's elements get.
    xml.WriteText(root, "", "e");
    XmlNode s = xml.WriteText(root, "old", "s");
    // Writing to a name that exists rewrites the first element with it and returns that same node,
    // so no second s appears.
    EXPECT_EQ(xml.WriteText(root, "new", "s"), s);
    // An empty path writes to s itself; on save, <, & and > are escaped, while a double quote in
    // text stays as is.
    xml.WriteText(s, "<&>\"", {});
    EXPECT_EQ(Body(xml),
              "<ROOT><f>1.23456789</f><g>3</g><i>-42</i><b>1</b><e></e><s>&lt;&amp;&gt;\"</s></ROOT>\n");

    TXMLTag cdata; // the value read is the value written, also where a CDATA section held it
    cdata.LoadFromString("<ROOT><![CDATA[old]]></ROOT>");
    // The CDATA section gives way to plain text, so the ]]> in the value is saved with > escaped.
    cdata.WriteText(cdata.RootTag(), "]]>new");
    EXPECT_EQ(cdata.ReadText(cdata.RootTag()), "]]>new");
    EXPECT_EQ(Body(cdata), "<ROOT>]]&gt;new</ROOT>\n");
}

TEST(XmlTagText, WriteTextOrDeleteAndAddText) {
    TXMLTag xml;
    xml.LoadFromString("<ROOT><a>1</a><b>2</b></ROOT>");
    XmlNode root = xml.RootTag();
    // A whitespace-only value removes a and returns null; a value of 0 still counts and is
    // written.
    EXPECT_EQ(xml.WriteTextOrDelete(root, "   ", "a"), nullptr);
    EXPECT_NE(xml.WriteTextOrDelete(root, "0", "b"), nullptr);
    // With no element to delete and nothing to write, nothing is created.
    EXPECT_EQ(xml.WriteTextOrDelete(root, "", "never"), nullptr);
    // AddText always appends, giving a second b after the rewritten one.
    xml.AddText(root, "x", "b");
    EXPECT_EQ(Body(xml), "<ROOT><b>0</b><b>x</b></ROOT>\n");
}

TEST(XmlTagElements, AddAlwaysAddsFindOrAddReuses) {
    TXMLTag xml;
    xml.NewDocument();
    XmlNode root = xml.RootTag();
    // The first call creates both a and b; the second finds them and returns the same b.
    XmlNode first = xml.FindOrAddTag(root, {"a", "b"});
    EXPECT_EQ(xml.FindOrAddTag(root, {"a", "b"}), first);
    // AddTag reuses the existing a but always appends a new b after the last one, so first and
    // second are same-named siblings in order.
    XmlNode second = xml.AddTag(root, {"a", "b"});
    EXPECT_NE(second, first);
    EXPECT_EQ(TXMLTag::NextSameTag(first), second);
    // A null parent gives null for both calls instead of creating anything.
    EXPECT_EQ(xml.AddTag(nullptr, "a"), nullptr);
    EXPECT_EQ(xml.FindOrAddTag(nullptr, "a"), nullptr);
    EXPECT_EQ(Body(xml), "<ROOT><a><b/><b/></a></ROOT>\n");
    // A name that is not a valid XML name throws invalid_argument instead of creating an element.
    EXPECT_THROW(xml.AddTag(root, "no good"), std::invalid_argument);
}

TEST(XmlTagElements, InsertCopyClearAndAssign) {
    TXMLTag xml;
    xml.LoadFromString("<ROOT><a k=\"v\"><x>1</x><y>2</y></a><b/></ROOT>");
    XmlNode root = xml.RootTag();
    XmlNode b = xml.FindTag(root, "b");
    // InsertTag puts the new element in front of b, as the saved order a, new, b in the Assign
    // check below shows.
    xml.WriteText(xml.InsertTag(b, "new"), "n");
    EXPECT_EQ(xml.InsertTag(root, "x"), nullptr); // nothing goes beside the document element

    TXMLTag other;
    other.NewDocument();
    // The copy lands under the other document's root, renamed c, with a's attribute and children.
    XmlNode copy = other.CopyTag(other.RootTag(), xml.FindTag(root, "a"), "c");
    EXPECT_EQ(TXMLTag::TagName(copy), "c");
    // Copies of a's children x and y are appended to the root, after c.
    other.CopyChildren(other.RootTag(), xml.FindTag(root, "a"));
    // ClearTag drops c's children but keeps its attribute, so c saves as <c k="v"/>.
    other.ClearTag(other.RootTag(), "c");
    EXPECT_EQ(Body(other), "<ROOT><c k=\"v\"/><x>1</x><y>2</y></ROOT>\n");

    TXMLTag assigned;
    assigned.LoadFromString("<ROOT><old/></ROOT>");
    // Assign replaces the whole content, and the old element is gone from the result.
    assigned.Assign(xml);
    EXPECT_EQ(Body(assigned), "<ROOT><a k=\"v\"><x>1</x><y>2</y></a><new>n</new><b/></ROOT>\n");
    TXMLTag empty;
    // Assigning from an object with no document leaves no root at all.
    assigned.Assign(empty);
    EXPECT_EQ(assigned.RootTag(), nullptr);

    // Taking the content moves the whole document over and leaves the source empty.
    TXMLTag taken;
    taken.LoadFromString("<ROOT><old/></ROOT>");
    taken.TakeContent(xml);
    EXPECT_EQ(Body(taken), "<ROOT><a k=\"v\"><x>1</x><y>2</y></a><new>n</new><b/></ROOT>\n");
    EXPECT_EQ(xml.RootTag(), nullptr);
    // Taking content from itself changes nothing; the root stays.
    taken.TakeContent(taken);
    EXPECT_NE(taken.RootTag(), nullptr);
}

TEST(XmlTagAttributes, ReadsWritesAndRemoves) {
    TXMLTag xml;
    xml.LoadFromString("<ROOT e=\"\" n=\"12日\" V=\"x\"/>");
    XmlNode root = xml.RootTag();
    EXPECT_EQ(TXMLTag::ReadAttr(root, "missing", "def"), "def");
    // An empty attribute is a value: it reads as empty and as 0, and defaults apply only when the
    // attribute is missing.
    EXPECT_EQ(TXMLTag::ReadAttr(root, "e", "def"), "");
    EXPECT_EQ(TXMLTag::ReadAttrInt(root, "n", 5), 12);
    EXPECT_EQ(TXMLTag::ReadAttrInt(root, "e", 5), 0);
    EXPECT_EQ(TXMLTag::ReadAttrInt(root, "missing", 5), 5);
    EXPECT_TRUE(TXMLTag::ReadAttrBool(root, "missing", true));
    EXPECT_DOUBLE_EQ(TXMLTag::ReadAttrFloat(nullptr, "n", 1.5), 1.5);

    TXMLTag::WriteAttr(root, std::nullopt, "none"); // no value: nothing is stored
    EXPECT_EQ(TXMLTag::FindAttr(root, "none"), nullptr);
    TXMLTag::WriteAttrFloat(root, 0.7, "r");
    TXMLTag::WriteAttrBool(root, false, "b");
    TXMLTag::WriteAttr(root, "a\"<&\n", "q");
    // A whitespace-only value removes V, while 0 overwrites n.
    TXMLTag::WriteAttrOrRemove(root, " ", "V");
    TXMLTag::WriteAttrOrRemove(root, "0", "n");
    TXMLTag::RemoveAttr(root, "e");
    // New attributes are appended after the existing ones. Unlike element text, attribute values
    // also escape the double quote and the line feed, and they read back unchanged.
    EXPECT_EQ(Body(xml), "<ROOT n=\"0\" r=\"0.7\" b=\"0\" q=\"a&quot;&lt;&amp;&#10;\"/>\n");
    EXPECT_EQ(TXMLTag::ReadAttr(root, "q"), "a\"<&\n");
}

TEST(XmlTagIndent, IndentsTwoSpacesPerLevelAndIsStable) {
    TXMLTag xml;
    xml.SetIndent(true);
    // The blank lines and spaces before e are old layout; with indentation on, the save replaces
    // them with two spaces per level.
    xml.LoadFromString("<ROOT><a><b>text</b><c/></a><d>1</d>\n\n    <e><f/></e></ROOT>");
    const std::string expected = "<ROOT>\n"
                                 "  <a>\n"
                                 "    <b>text</b>\n"
                                 "    <c/>\n"
                                 "  </a>\n"
                                 "  <d>1</d>\n"
                                 "  <e>\n"
                                 "    <f/>\n"
                                 "  </e>\n"
                                 "</ROOT>\n";
    const std::string once = xml.SaveToBytes();
    EXPECT_EQ(once.substr(kDeclaration.size()), expected);
    // Saving again gives the same bytes, so the layout does not accumulate from save to save.
    EXPECT_EQ(xml.SaveToBytes(), once);

    TXMLTag again; // and a reload of the saved bytes saves to the same bytes
    again.SetIndent(true);
    again.LoadFromBytes(once, "doc.xml");
    EXPECT_EQ(again.SaveToBytes(), once);
}

TEST(XmlTagIndent, MixedContentDoesNotGrowOnEachLoadAndSave) {
    // Non-whitespace text such as "! ", x and y is kept, with line breaks added only around
    // elements. Three rounds of load and save check that the output settles.
    std::string bytes = "<ROOT>\n! <a>x<b/>y</a><!-- c --><c/></ROOT>";
    std::string previous;
    for (int round = 0; round < 3; ++round) {
        TXMLTag xml;
        xml.SetIndent(true);
        xml.LoadFromBytes(bytes, "doc.xml");
        previous = std::exchange(bytes, xml.SaveToBytes());
    }
    // The last two rounds must match, so the layout settles after one load and save.
    EXPECT_EQ(bytes, previous);
    EXPECT_EQ(bytes.substr(kDeclaration.size()),
              "<ROOT>\n! \n  <a>x\n    <b/>y\n  </a><!-- c -->\n  <c/>\n</ROOT>\n");
}

TEST(XmlTagIndent, DeleteTagLeavesNoBlankLines) {
    TXMLTag xml;
    xml.SetIndent(true);
    xml.LoadFromString("<ROOT>\n  <a>1</a>\n  <b>\n    <x/>\n  </b>\n  <c>3</c>\n</ROOT>");
    XmlNode root = xml.RootTag();
    // Deleting an element also removes the indentation before it, so no blank line is left where b
    // and c stood.
    xml.DeleteTag(root, "b");
    xml.DeleteTag(root, "c");
    xml.DeleteTag(root, "missing");
    EXPECT_EQ(Body(xml), "<ROOT>\n  <a>1</a>\n</ROOT>\n");
    xml.DeleteTag(root, "a");
    // With no child elements left, the root keeps a single line feed between its tags.
    EXPECT_EQ(Body(xml), "<ROOT>\n</ROOT>\n");
}

TEST(XmlTagIndent, OffKeepsTheTreeAsItIs) {
    TXMLTag xml;
    xml.LoadFromString("<ROOT><a>\n<b/></a></ROOT>");
    // With indentation off, the tree is saved exactly as loaded, line feed included.
    EXPECT_EQ(Body(xml), "<ROOT><a>\n<b/></a></ROOT>\n");
    // Turning indentation on later applies to the next save, here with a tab as the step.
    xml.SetIndent(true, "\t");
    EXPECT_EQ(Body(xml), "<ROOT>\n\t<a>\n\t\t<b/>\n\t</a>\n</ROOT>\n");
}

TEST(XmlTagDocument, NewDocumentUsesTheRootName) {
    TXMLTag xml;
    EXPECT_EQ(xml.RootTag(), nullptr);
    // SetRootName sets the name NewDocument gives the root; nullopt later goes back to ROOT.
    xml.SetRootName("OTHER");
    xml.NewDocument();
    EXPECT_EQ(TXMLTag::TagName(xml.RootTag()), "OTHER");
    xml.SetRootName(std::nullopt);
    xml.Clear();
    // RootTagCreate makes the root when the cleared document has none.
    EXPECT_EQ(TXMLTag::TagName(xml.RootTagCreate()), "ROOT");
    EXPECT_EQ(xml.SaveToBytes(), std::string(kDeclaration) + "<ROOT/>\n");
}

TEST(XmlTagDocument, TextsThatXmlCannotCarryAreReplacedSoTheFileStaysReadable) {
    TXMLTag xml;
    xml.NewDocument();
    // A control byte and an invalid byte cannot be carried as XML text. The test expects each to
    // come back as the same three-byte replacement, in text and in attribute values alike.
    xml.WriteText(xml.RootTag(),
                  std::string("a\x01"
                              "b\xFF",
                              4),
                  "t");
    TXMLTag::WriteAttr(xml.RootTag(), "\x02", "v");
    TXMLTag back;
    // The saved bytes must load again, which is the point of the replacement.
    back.LoadFromBytes(xml.SaveToBytes());
    EXPECT_EQ(back.ReadText(back.RootTag(), "t"), "a\xEF\xBF\xBD"
                                                  "b\xEF\xBF\xBD");
    EXPECT_EQ(TXMLTag::ReadAttr(back.RootTag(), "v"), "\xEF\xBF\xBD");
}

} // namespace
} // namespace kivora
