#include "core/document/XmlDelta.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

std::string Text(TXMLTag& xml) {
    return xml.SaveToBytes();
}

struct Case {
    const char* what;
    const char* before;
    const char* after;
    bool movesB; // a <b> element comes or goes
};

// Each delta taken between two states takes a copy of either state to the other, byte for byte,
// also when the neighbouring texts would merge on a plain insert.
TEST(XmlDelta, TakesEitherStateToTheOther) {
    const Case cases[] = {
        {"text", "<R><a><b>1</b></a><c/></R>", "<R><a><b>2</b></a><c/></R>", false},
        {"attribute", "<R><a x=\"1\" y=\"2\"/></R>", "<R><a y=\"2\" x=\"3\"/></R>", false},
        {"attribute gone", "<R><a x=\"1\"><b/></a></R>", "<R><a><b/></a></R>", false},
        {"insert", "<R><a>\n <b>1</b>\n <b>3</b>\n</a></R>",
         "<R><a>\n <b>1</b>\n <b>2</b>\n <b>3</b>\n</a></R>", true},
        {"remove last", "<R><a><b>1</b><b>2</b></a></R>", "<R><a><b>1</b></a></R>", true},
        {"renamed", "<R><a/><b/></R>", "<R><a/><c/></R>", true},
        {"texts beside", "<R>x<a/>y</R>", "<R>x<b/>y<b/>z</R>", true},
        {"nested", "<R><a><c><d>1</d></c><c><d>2</d></c></a></R>",
         "<R><a><c><d>1</d></c><c><d>5</d><e/></c></a></R>", false},
        {"same", "<R><a/></R>", "<R><a/></R>", false},
    };
    for (const Case& c : cases) {
        TXMLTag before;
        TXMLTag after;
        before.LoadFromString(c.before);
        after.LoadFromString(c.after);
        const std::string beforeText = Text(before);
        const std::string afterText = Text(after);
        const TXmlDelta delta = TXmlDelta::Between(before.RootTag(), after.RootTag());
        EXPECT_EQ(delta.Empty(), beforeText == afterText) << c.what;
        EXPECT_EQ(delta.MovesElement("b"), c.movesB) << c.what;

        TXMLTag forward;
        forward.LoadFromString(c.before);
        delta.Apply(forward.RootTag(), true);
        EXPECT_EQ(Text(forward), afterText) << c.what;
        delta.Apply(forward.RootTag(), false);
        EXPECT_EQ(Text(forward), beforeText) << c.what;
        // Again from the other side, so a redo after an undo finds the same tree.
        delta.Apply(forward.RootTag(), true);
        EXPECT_EQ(Text(forward), afterText) << c.what;
    }
}

TEST(XmlDelta, NamesThePlacesItChanged) {
    TXMLTag before;
    TXMLTag after;
    before.LoadFromString("<R><a><b>1</b></a><a><b>1</b></a><c/></R>");
    after.LoadFromString("<R><a><b>1</b></a><a><b>2</b></a><c k=\"v\"/></R>");
    const TXmlDelta delta = TXmlDelta::Between(before.RootTag(), after.RootTag());
    const std::vector<XmlNode> places = delta.Places(after.RootTag());
    ASSERT_EQ(places.size(), 2U);
    // The second <a>'s <b>, whose text changed, and <c>, whose attribute did.
    EXPECT_EQ(TXMLTag::TagName(places[0]), "b");
    EXPECT_EQ(TXMLTag::ParentTag(places[0]), TXMLTag::NextSameTag(after.FindTag(after.RootTag(), "a")));
    EXPECT_EQ(places[1], after.FindTag(after.RootTag(), "c"));
    EXPECT_GT(delta.Bytes(), 0U);
}

} // namespace
} // namespace kivora
