// What the two windows are, as both front ends draw them: every text, hint
// and caption, the places at 96 DPI, the tab order and the hint timings.
// The front ends' own suites check that their windows follow this
// description; this suite checks the description itself, once.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/windows.h"

namespace {

// Characters as a UTF-16 control counts them (all of these lie in the
// basic plane): the UTF-8 bytes that start one.
size_t Characters(const std::string& utf8) {
    size_t count = 0;
    for (unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
    return count;
}

void ExpectBounds(const TDesignBounds& got, const TDesignBounds& want) {
    EXPECT_EQ(got.Left, want.Left);
    EXPECT_EQ(got.Top, want.Top);
    EXPECT_EQ(got.Width, want.Width);
    EXPECT_EQ(got.Height, want.Height);
}

TEST(WindowsDesign, ApplicationTitleFontFrameAndHintTimings) {
    EXPECT_STREQ(kApplicationTitle, "Ответомер v0.5");
    EXPECT_STREQ(kFormFontFace, "MS Sans Serif");
    EXPECT_EQ(kFormFontPixels, 11);
    // The desktop the windows were designed on: 438 x 325 around 430 x 298.
    EXPECT_EQ(kDesignFrameWidth, 438 - 430);
    EXPECT_EQ(kDesignFrameHeight, 325 - 298);
    // Shown after 500 ms of rest, for 2.5 s.
    EXPECT_EQ(kHintDelayMs, 500);
    EXPECT_EQ(kHintShownMs, 2500);
}

TEST(SetupWindowDesign, AFixedSizeWindowAtItsPlace) {
    EXPECT_STREQ(kSetupWindow.Caption, "Ответомер");
    ExpectBounds(kSetupWindow.Bounds, {215, 261, 372, 136});
    EXPECT_STREQ(kSetupWindow.OpenDialogTitle, "Выберите файл программы");
    EXPECT_STREQ(kSetupWindow.ProgramsFilter, "Программы");
    EXPECT_STREQ(kSetupWindow.AllFilesFilter, "Все файлы");
    EXPECT_STREQ(kSetupWindow.FolderDialogTitle, "Select Directory");
}

TEST(SetupWindowDesign, ControlsHaveTheirPlacesTextsAndHints) {
    struct TControl {
        ESetupControl Id;
        const char* Name;
        TDesignBounds Bounds;
        const char* Text;
        const char* Hint;
        bool TabStop;
    };
    const TControl want[] = {
        {ESetupControl::Edit1,
         "Edit1",
         {8, 16, 225, 21},
         "Имя программы",
         "Введите имя программы, которую вы хотите проверить.",
         true},
        {ESetupControl::Button1, "Button1", {240, 16, 121, 25}, "Обзор...", "", true},
        {ESetupControl::Edit2,
         "Edit2",
         {8, 48, 225, 21},
         "Папка с тестами",
         "Введите имя папки, содержащей тесты.",
         true},
        {ESetupControl::Button2, "Button2", {240, 48, 121, 25}, "Обзор...", "", true},
        {ESetupControl::Button4, "Button4", {112, 104, 121, 25}, "Отмена", "", false},
        {ESetupControl::CheckBox1, "CheckBox1", {8, 80, 200, 17}, "Сохранить ответы программы", "", true},
        {ESetupControl::Button3, "Button3", {240, 104, 121, 25}, "ОК", "", true},
    };
    ASSERT_EQ(std::size(kSetupControls), std::size(want));
    for (const TControl& c : want) {
        SCOPED_TRACE(c.Name);
        const TSetupControlDesign& design = SetupControl(c.Id);
        EXPECT_EQ(design.Id, c.Id) << "SetupControl finds it";
        EXPECT_STREQ(design.Name, c.Name);
        ExpectBounds(design.Bounds, c.Bounds);
        EXPECT_STREQ(design.Text, c.Text);
        EXPECT_STREQ(design.Hint, c.Hint) << "only the fields have hints of their own";
        EXPECT_EQ(design.TabStop, c.TabStop);
        EXPECT_EQ(std::strchr(design.Text, '&'), nullptr) << "no access keys";
    }
    // Cyrillic О (U+041E) and К (U+041A), not Latin O and K.
    EXPECT_STREQ(SetupControl(ESetupControl::Button3).Text, "\xD0\x9E\xD0\x9A");
}

TEST(SetupWindowDesign, TabNeverReachesCancel) {
    std::vector<std::string> ring;
    for (const TSetupControlDesign& design : kSetupControls)
        if (design.TabStop) ring.push_back(design.Name);
    EXPECT_EQ(ring, (std::vector<std::string> {"Edit1", "Button1", "Edit2", "Button2", "CheckBox1", "Button3"}));
}

TEST(SetupWindowDesign, TheCheckBoxHintHasThreeLines) {
    const std::string hint = kSetupWindow.CheckBox1Hint;
    EXPECT_EQ(hint,
              " При установленном флажке,\r\n"
              " результаты работы вашей программы\r\n"
              " будут сохранены в папке: \\ВашиОтветы\\ ");
    EXPECT_EQ(Characters(hint), 103u);
}

TEST(ResultsWindowDesign, PlacesTextsAndGauges) {
    EXPECT_STREQ(kResultsWindow.Caption, "Результаты проверки - Ответомер v0.5");
    ExpectBounds(kResultsWindow.Bounds, {245, 157, 430, 298});
    EXPECT_EQ(kResultsWindow.MinOuterWidth, 400);
    EXPECT_EQ(kResultsWindow.MinOuterHeight, 300);
    // Right of the log: 5 pixels of gap, a 100-pixel gauge, 8 of margin.
    EXPECT_EQ(kResultsWindow.GaugeSize, 100);
    EXPECT_EQ(kResultsWindow.LogRightGap, 5 + 100 + 8);
    EXPECT_EQ(kResultsWindow.GaugeRightOffset, 100 + 8);
    EXPECT_EQ(kResultsWindow.GaugeTop[0], 16);
    EXPECT_EQ(kResultsWindow.GaugeTop[1], 128);
    EXPECT_STREQ(kResultsWindow.GaugeHint[0], "Показывает количество проверенных тестов");
    EXPECT_STREQ(kResultsWindow.GaugeHint[1], "Показывает количество правильных ответов");
    EXPECT_EQ(kResultsWindow.GaugeStartProgress, 45);
    EXPECT_STREQ(kResultsWindow.GaugeFontFace, "Arial");
    EXPECT_EQ(kResultsWindow.GaugeFontPixels, 16);
    EXPECT_TRUE(kResultsWindow.GaugeFontBold);
}

}  // namespace
