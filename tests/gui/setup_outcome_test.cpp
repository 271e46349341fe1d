// How the setup window tells its outcome, with a window that records its
// closing.

#include <gtest/gtest.h>

#include "gui/setup_outcome.h"

namespace {

struct TRecordingForm : TSetupOutcome<TRecordingForm> {
    int Closes = 0;
    int TagWhenClosed = -1;
    void Close() {
        ++Closes;
        TagWhenClosed = Tag;
    }
};

TEST(SetupOutcome, OkSetsTheTagBeforeClosingCancelLeavesIt) {
    TRecordingForm ok;
    EXPECT_EQ(ok.Tag, 0);
    ok.Button3Click();
    EXPECT_EQ(ok.Closes, 1);
    EXPECT_EQ(ok.TagWhenClosed, 1) << "the window closes with its outcome known";
    EXPECT_EQ(ok.Tag, 1);

    TRecordingForm cancel;
    cancel.Button4Click();
    EXPECT_EQ(cancel.Closes, 1);
    EXPECT_EQ(cancel.Tag, 0);
    // Cancel after OK (a modal loop still running) does not undo it.
    ok.Button4Click();
    EXPECT_EQ(ok.Closes, 2);
    EXPECT_EQ(ok.Tag, 1);
}

}  // namespace
