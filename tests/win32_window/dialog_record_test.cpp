/*
 * Checks DialogRecord, which builds the OPENFILENAMEA record of an open or save dialog from UTF-8
 * texts and turns what the dialog leaves in its buffer back into UTF-8. The two helpers below play
 * the dialog's part: one reads the filter list the way the dialog would, and the other writes a
 * chosen path the way it would on OK.
 */
#include "ui/win32/dialog_record.h"

#include "ui/win32/text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using quendra::ui::DialogKind;
using quendra::win32::DialogRecord;

constexpr const char* kFilter = "[vell] Database (*.inf)|*.inf|All files (*.*)|*.*";

// These handles are only compared and never passed to the system, so any distinct non-null number
// serves.
HWND someWindow() {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
}
HINSTANCE someInstance() {
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x5678));
}

// The filter list as the dialog reads it: texts up to the empty one.
std::vector<std::string> filterTexts(const char* list) {
    std::vector<std::string> texts;
    // Each text ends at its nul, and the next one starts one byte later. The walk stops at the
    // first empty text, so the list must end with two nuls or the walk reads past its end.
    for (const char* text = list; *text != '\0'; text += std::strlen(text) + 1) {
        texts.emplace_back(text);
    }
    return texts;
}

// What the dialog does on OK: the chosen path at the start of the buffer,
// in the active code page.
void chooseInDialog(OPENFILENAMEA& record, const std::string& utf8Path) {
    const std::string path = quendra::win32::utf8ToAnsi(utf8Path);
    // The terminating nul is copied too, and it hides the rest of the space-padded default name.
    // The path plus its nul must fit the record's 255-byte buffer.
    std::memcpy(record.lpstrFile, path.c_str(), path.size() + 1);
}

TEST(DialogRecordTest, FillsTheRecordOfTheFirstVersionForBothKinds) {
    struct Case {
        DialogKind kind;
        DWORD flags;
    };
    for (const auto& c : {Case{DialogKind::Open, 0x1004}, Case{DialogKind::Save, 0x2006}}) {
        DialogRecord dialog(c.kind, someWindow(), someInstance(), kFilter, "Select the [vell] Database", "c:\\",
                            "codelist.inf");
        const OPENFILENAMEA& record = dialog.record();
        // The 76-byte record of 32-bit Windows would make a 64-bit dialog fail.
        EXPECT_EQ(record.lStructSize, OPENFILENAME_SIZE_VERSION_400A);
        EXPECT_EQ(record.hwndOwner, someWindow());
        EXPECT_EQ(record.hInstance, someInstance());
        EXPECT_EQ(record.Flags, c.flags);
        EXPECT_EQ(filterTexts(record.lpstrFilter),
                  (std::vector<std::string>{"[vell] Database (*.inf)", "*.inf", "All files (*.*)", "*.*"}));
        EXPECT_STREQ(record.lpstrTitle, "Select the [vell] Database");
        EXPECT_STREQ(record.lpstrInitialDir, "c:\\");
        EXPECT_EQ(record.nMaxFile, 255u);
        // The 12 characters of the default name and 242 spaces fill 254 places, which leaves the
        // last of the 255 for the nul.
        EXPECT_EQ(std::string(record.lpstrFile), "codelist.inf" + std::string(254 - 12, ' '));
        EXPECT_EQ(record.nMaxFileTitle, 255u);
        EXPECT_EQ(std::string(record.lpstrFileTitle), std::string(254, ' '));
        EXPECT_EQ(record.nFilterIndex, 0u);
        EXPECT_EQ(record.lpstrDefExt, nullptr);
        EXPECT_EQ(record.lpstrCustomFilter, nullptr);
        EXPECT_EQ(record.lpfnHook, nullptr);
    }
}

TEST(DialogRecordTest, FilterListsEndWithTwoNuls) {
    struct Case {
        const char* Filter;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"Text|*.txt|", {"Text", "*.txt"}},  // a closing bar gets no second one
        {"", {}},
        {"A|*.a;*.b", {"A", "*.a;*.b"}},
    };
    for (const auto& c : cases) {
        DialogRecord dialog(DialogKind::Open, nullptr, nullptr, c.Filter, "", "", "");
        EXPECT_EQ(filterTexts(dialog.record().lpstrFilter), c.texts) << c.Filter;
    }
}

TEST(DialogRecordTest, TextsCrossInTheActiveCodePage) {
    // Seven characters take eight UTF-8 bytes but seven bytes in a single-byte code page, so the
    // check below compares the first seven.
    const std::string name = "Zo\xC3\xAB.inf";  // representable in every Western code page
    DialogRecord dialog(DialogKind::Open, nullptr, nullptr, "Datei \xC3\xBC|*.inf", "T\xC3\xADtulo", "C:\\", name);
    EXPECT_EQ(filterTexts(dialog.record().lpstrFilter)[0], quendra::win32::utf8ToAnsi("Datei \xC3\xBC"));
    EXPECT_STREQ(dialog.record().lpstrTitle, quendra::win32::utf8ToAnsi("T\xC3\xADtulo").c_str());
    EXPECT_EQ(std::string(dialog.record().lpstrFile).substr(0, 7), quendra::win32::utf8ToAnsi(name));
}

TEST(DialogRecordTest, ADefaultFileNameLongerThanTheBufferIsCut) {
    // Of 300 characters, 254 fit the 255-byte buffer, and the nul takes the last place.
    DialogRecord dialog(DialogKind::Open, nullptr, nullptr, kFilter, "", "", std::string(300, 'n'));
    EXPECT_EQ(std::string(dialog.record().lpstrFile), std::string(254, 'n'));
    EXPECT_EQ(dialog.record().lpstrFile[254], '\0');
}

TEST(DialogRecordTest, TheAnswerIsThePathBeforeTheFirstNulOrEmptyOnCancel) {
    struct Case {
        const char* name;
        BOOL callResult;
        std::string chosen;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"cancel keeps no default name", FALSE, "", ""},
        {"a shorter path leaves no trace of the default", TRUE, "C:\\a.inf", "C:\\a.inf"},
        {"a path of 254 characters comes back whole", TRUE, "C:\\" + std::string(251, 'p'),
         "C:\\" + std::string(251, 'p')},
        // This test program has no manifest: the code page is the system's.
        {"a path outside ASCII comes back in UTF-8", TRUE, "C:\\Users\\Zo\xC3\xAB\\codelist.inf",
         "C:\\Users\\Zo\xC3\xAB\\codelist.inf"},
    };
    for (const auto& c : cases) {
        DialogRecord dialog(DialogKind::Open, nullptr, nullptr, kFilter, "", "", "codelist.inf");
        if (c.callResult) {
            chooseInDialog(dialog.record(), c.chosen);
        }
        EXPECT_EQ(dialog.result(c.callResult), c.expected) << c.name;
    }
}

}  // namespace
