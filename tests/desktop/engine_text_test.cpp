/*
 * Checks text converted between the engine's Windows-1252 bytes and Qt strings, and the line
 * breaks of text made for display.
 */
#include "platform/desktop/engine_text.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineText, CrossesBetweenWindows1252AndQt) {
    const std::string engine = "Caf\xE9 \x80 \x93quoted\x94";
    const QString shown = desktop::FromEngineText(engine);
    EXPECT_EQ(shown, QString::fromUtf8("Café € “quoted”"));
    EXPECT_EQ(desktop::ToEngineText(shown), engine);
    // Windows-1252 has no omega, so a question mark takes its place.
    EXPECT_EQ(desktop::ToEngineText(QString::fromUtf8("Ωmega")), "?mega");
}

TEST(EngineText, DisplayTextBreaksLinesAtCarriageReturns) {
    EXPECT_EQ(desktop::DisplayText("one\r\rtwo\r\nthree"), QString("one\n\ntwo\nthree"));
}

}  // namespace
