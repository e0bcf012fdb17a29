/*
 * Checks how the guide's Markdown becomes HTML: the anchor made from a heading, and a small page
 * in which a link, its target heading, a picture and the paragraph spacing must all come through.
 */
#include "GuideHtml.h"

#include <gtest/gtest.h>

namespace {

TEST(GuideHtml, HeadingsAreAnchorsAsTheGuidesLinksNameThem) {
    // Anchors are lower case, with outer blanks and punctuation dropped and inner blanks turned
    // into hyphens. A hyphen already in the heading stays, as in "quorell-cli".
    const std::pair<const char*, const char*> cases[] = {
        {"Custom formats", "custom-formats"},
        {"The first conversion, step by step", "the-first-conversion-step-by-step"},
        {"  Where settings live  ", "where-settings-live"},
        {"quorell-cli (the headless converter)", "quorell-cli-the-headless-converter"},
    };
    for (const auto& [heading, anchor] : cases) {
        EXPECT_EQ(HeadingAnchor(heading), anchor) << heading;
    }

    // The link is written by hand while the id is made from the heading, so the two meet only if
    // both spell custom-formats.
    const QString html = GuideHtml("# Guide\n\nSee [Custom formats](#custom-formats).\n\n"
                                   "## Custom formats\n\nText with **bold** words.\n\n"
                                   "![A picture](images/a.png)\n");
    // The closing bracket is left out of the searched text, so further attributes may follow the
    // id.
    EXPECT_TRUE(html.contains("<h2 id=\"custom-formats\"")) << html.toStdString();
    EXPECT_TRUE(html.contains("<h1 id=\"guide\""));
    EXPECT_TRUE(html.contains("href=\"#custom-formats\""));
    EXPECT_TRUE(html.contains("src=\"images/a.png\""));
    // Paragraphs are spaced as a page read in a browser wants them.
    EXPECT_TRUE(html.contains("margin-top: 0.4em !important"));
}

} // namespace
