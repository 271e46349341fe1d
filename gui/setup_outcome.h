#pragma once
// How the setup window tells its outcome, the same for every window front
// end: its Tag is 0 until OK is pressed, then 1, the only way to tell OK
// from Cancel; every way of closing but OK leaves it as it is.
//
// TForm, the setup window, derives from TSetupOutcome<TForm> and provides
//   Close()    every way of closing comes here: the modal display ends

template <class TForm>
class TSetupOutcome {
public:
    int Tag = 0;

    // OK: Tag 1, then the window closes.
    void Button3Click() {
        Tag = 1;
        static_cast<TForm&>(*this).Close();
    }
    // Cancel: the window closes.
    void Button4Click() { static_cast<TForm&>(*this).Close(); }
};
