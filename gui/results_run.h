#pragma once
// The results window's part in the check, the same for every window front
// end: the once-only guard, the setup window's choices read into the check
// settings, a close asked for while the check runs, and the step after each
// reported test. The front end holds a TResultsRun and feeds it its events.
//
// TResultsWindow provides, in a toolkit of its own:
//   int& Guard()                        the Tag of Memo1
//   TCheckSettings SetupChoices()       Edit1, Edit2 and CheckBox1 of Form1
//   ShowCheckedTests(number)            sh1's Progress
//   ShowCorrectAnswers(number, correct) sh2's MaxValue, then its Progress
//   ProcessPendingEvents()              the window's queue, once
//   CloseAfterTheCheck()                carries out a close that came while
//                                       the check ran, once the check and
//                                       its error box are over

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "gui/saving_box.h"

class TResultsRun {
public:
    // The activation handler calculate: runs the check with the setup
    // window's choices the first time and returns at once every later
    // time, also inside the check. Catches nothing: an error of the check
    // passes on for the application's error box. Answers that could not be
    // saved (and a journal not kept) go to that box too, once the check is
    // over: after the error's own text when one ended it, else as an error
    // of their own.
    template <class TResultsWindow>
    void Calculate(TResultsWindow& window, TCheckObserver& observer) {
        int& guard = window.Guard();
        if (guard > 0) return;
        // Before anything else: an activation that arrives while the check
        // processes events in TestFinished must already see the guard.
        guard = 1;
        const TCheckSettings settings = window.SetupChoices();

        // Running for the whole check, also when it ends with an error.
        struct TRunning {
            TResultsRun& Run;
            TResultsWindow& Window;
            ~TRunning() {
                Run.FRunning = false;
                if (Run.FCloseRequested) {
                    Run.FCloseRequested = false;
                    Window.CloseAfterTheCheck();
                }
            }
        } running {*this, window};
        FRunning = true;
        RunCheckTellingWhatWasNotSaved(settings, observer, FSaving);
    }

    // The observer's TestFinished: both gauges, then the one moment of the
    // check at which the window is serviced.
    template <class TResultsWindow>
    static void TestFinished(TResultsWindow& window, int32_t number, int32_t correctSoFar) {
        window.ShowCheckedTests(number);
        window.ShowCorrectAnswers(number, correctSoFar);
        window.ProcessPendingEvents();
    }

    // A request to close the window: true when it may close now. While the
    // check runs, false: the check runs on to its end with the window on
    // screen, and the close is carried out after it.
    bool MayClose() {
        if (!FRunning) return true;
        FCloseRequested = true;
        return false;
    }

    bool Running() const { return FRunning; }

    // What the check could not save, and an unkept journal, kept for the
    // one box after the check.
    void AnswerNotSaved(const TUnsavedAnswer& answer) { FSaving.AnswerNotSaved(answer); }
    void JournalNotKept(const std::string& stateFolder, int error) { FSaving.JournalNotKept(stateFolder, error); }

private:
    TSavingReport FSaving;
    bool FRunning = false;         // inside RunCheck
    bool FCloseRequested = false;  // a close came while running
};

// The results window as the check's observer, in so far as every front end
// is the same: the window derives from it, calls FRun as above, and
// implements the rest of TCheckObserver in its own toolkit.
class TResultsObserver : public TCheckObserver {
public:
    // Kept for the one box after the check.
    void AnswerNotSaved(const TUnsavedAnswer& answer) override { FRun.AnswerNotSaved(answer); }
    void JournalNotKept(const std::string& stateFolder, int error) override { FRun.JournalNotKept(stateFolder, error); }

protected:
    // The once-only check and a close while it runs.
    TResultsRun FRun;
};
