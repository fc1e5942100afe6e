/*
 * Tests that DialogRecord fills a wide OPENFILENAMEW record from UTF-8 inputs and turns the
 * dialog's answer back into UTF-8. The helpers read and write the record the way the dialog would.
 * filterTexts walks the NUL-separated filter list, onlyNulsAfterTheText checks what lies past a
 * buffer's text, and chooseInDialog writes an OK answer into lpstrFile. Each case builds its own
 * DialogRecord, because chooseInDialog changes the buffer that result later reads.
 */
#include "ui/win32/dialog_record.h"

#include "ui/win32/text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using quendra::ui::DialogKind;
using quendra::win32::DialogRecord;
using quendra::win32::kFileNameBufferLength;
using quendra::win32::toWide;

// Bars separate descriptions from patterns: the record must hold four texts, so each bar becomes a
// separator.
constexpr const char* kFilter = "[vell] Database (*.inf)|*.inf|All files (*.*)|*.*";

HWND someWindow() {
    // Distinct non-null handles that the tests only compare against the record's fields.
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
}
HINSTANCE someInstance() {
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x5678));
}

// The filter list as the dialog reads it: texts up to the empty one, in UTF-8.
std::vector<std::string> filterTexts(const wchar_t* list) {
    std::vector<std::string> texts;
    // Each step skips a text and its NUL, and the loop stops at the first empty text. "A\0*.a\0\0"
    // gives {"A", "*.a"}. The list pointer must be non-null and end in two NULs, or the walk runs
    // past it.
    for (const wchar_t* text = list; *text != L'\0'; text += std::wcslen(text) + 1) {
        texts.push_back(quendra::win32::fromWide(text));
    }
    return texts;
}

// What the dialog does on OK: the chosen path at the start of the buffer,
// in UTF-16.
void chooseInDialog(OPENFILENAMEW& record, const std::string& utf8Path) {
    const std::wstring path = toWide(utf8Path);
    // nMaxFile counts wide characters, and the path needs one more for its NUL: 32767 characters
    // pass against 32768.
    ASSERT_LT(path.size(), record.nMaxFile);
    // Copies only the path and one NUL. Writing "C:\a.inf" (9 units) over "codelist.inf" leaves
    // "inf" after the NUL, so result must stop at the first NUL.
    std::wmemcpy(record.lpstrFile, path.c_str(), path.size() + 1);
}

// Everything in the buffer after its text is NUL: the field shows the
// default name alone, with no padding to select.
bool onlyNulsAfterTheText(const wchar_t* buffer, DWORD length) {
    const std::size_t text = std::wcslen(buffer);
    // With a 12-character default name in a 32768-unit buffer, this checks the 32756 units from
    // the terminator on.
    return std::all_of(buffer + text, buffer + length, [](wchar_t c) { return c == L'\0'; });
}

TEST(DialogRecordTest, FillsTheRecordOfTheFirstVersionForBothKinds) {
    struct Case {
        DialogKind kind;
        DWORD flags;
    };
    // Each kind carries its own expected Flags value, and every other field must match for both
    // kinds.
    for (const auto& c : {Case{DialogKind::Open, 0x1004}, Case{DialogKind::Save, 0x2006}}) {
        DialogRecord dialog(c.kind, someWindow(), someInstance(), kFilter, "Select the [vell] Database", "c:\\",
                            "codelist.inf");
        const OPENFILENAMEW& record = dialog.record();
        // The 76-byte record of 32-bit Windows would make a 64-bit dialog fail.
        EXPECT_EQ(record.lStructSize, OPENFILENAME_SIZE_VERSION_400W);
        EXPECT_EQ(record.hwndOwner, someWindow());
        EXPECT_EQ(record.hInstance, someInstance());
        EXPECT_EQ(record.Flags, c.flags);
        EXPECT_EQ(filterTexts(record.lpstrFilter),
                  (std::vector<std::string>{"[vell] Database (*.inf)", "*.inf", "All files (*.*)", "*.*"}));
        EXPECT_STREQ(record.lpstrTitle, L"Select the [vell] Database");
        EXPECT_STREQ(record.lpstrInitialDir, L"c:\\");
        // Room for the longest path the wide calls take.
        EXPECT_EQ(record.nMaxFile, 32768u);
        EXPECT_STREQ(record.lpstrFile, L"codelist.inf");
        EXPECT_TRUE(onlyNulsAfterTheText(record.lpstrFile, record.nMaxFile));
        EXPECT_EQ(record.nMaxFileTitle, 32768u);
        EXPECT_STREQ(record.lpstrFileTitle, L"");
        EXPECT_TRUE(onlyNulsAfterTheText(record.lpstrFileTitle, record.nMaxFileTitle));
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
    // An empty filter must still yield a pointer to NULs rather than nullptr, since filterTexts
    // dereferences it.
    for (const auto& c : cases) {
        DialogRecord dialog(DialogKind::Open, nullptr, nullptr, c.Filter, "", "", "");
        EXPECT_EQ(filterTexts(dialog.record().lpstrFilter), c.texts) << c.Filter;
    }
}

TEST(DialogRecordTest, TextsCrossInUtf16) {
    const std::string name = "\xD0\xA1\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA.inf";  // in no Western code page
    DialogRecord dialog(DialogKind::Open, nullptr, nullptr, "Datei \xC3\xBC|*.inf", "T\xC3\xADtulo", "C:\\Zo\xC3\xAB",
                        name);
    EXPECT_EQ(filterTexts(dialog.record().lpstrFilter)[0], "Datei \xC3\xBC");
    EXPECT_EQ(std::wstring(dialog.record().lpstrTitle), toWide("T\xC3\xADtulo"));
    EXPECT_EQ(std::wstring(dialog.record().lpstrInitialDir), toWide("C:\\Zo\xC3\xAB"));
    // The default name crosses into the buffer as UTF-16, so characters outside the code page
    // survive.
    EXPECT_EQ(std::wstring(dialog.record().lpstrFile), toWide(name));
}

TEST(DialogRecordTest, ADefaultFileNameLongerThanTheBufferIsCut) {
    DialogRecord dialog(DialogKind::Open, nullptr, nullptr, kFilter, "", "", std::string(40000, 'n'));
    // Of 40000 characters, kFileNameBufferLength - 1 are kept, leaving the last unit for the NUL.
    EXPECT_EQ(std::wstring(dialog.record().lpstrFile), std::wstring(kFileNameBufferLength - 1, L'n'));
}

// 15 folders of seven times "Ж" among ASCII: 164 characters, 269 bytes.
std::string longCyrillicPath() {
    // 27 ASCII characters, then 15 folders of 7 two-byte letters plus a backslash (120 characters,
    // 225 bytes), then 17 for the name: 164 characters, 269 bytes.
    std::string path = "C:\\cheat-databases-of-2026\\";
    for (int folder = 0; folder < 15; ++folder) {
        for (int letter = 0; letter < 7; ++letter) {
            path += "\xD0\x96";
        }
        path += "\\";
    }
    return path + "codelist-copy.inf";
}

TEST(DialogRecordTest, TheAnswerIsThePathBeforeTheFirstNulOrEmptyOnCancel) {
    const std::string kLongCyrillicPath = longCyrillicPath();
    // Guards the helper's counts so the case below tests what its name claims.
    ASSERT_EQ(toWide(kLongCyrillicPath).size(), 164u);
    ASSERT_EQ(kLongCyrillicPath.size(), 269u);
    struct Case {
        const char* name;
        BOOL callResult;
        std::string chosen;
        std::string expected;
    };
    // "C:\" plus 251 gives 254 characters; "C:\" plus 32764 gives 32767, which fills the buffer up
    // to its NUL.
    const std::vector<Case> cases = {
        {"cancel keeps no default name", FALSE, "", ""},
        {"a shorter path leaves no trace of the default", TRUE, "C:\\a.inf", "C:\\a.inf"},
        {"a path of 254 characters comes back whole", TRUE, "C:\\" + std::string(251, 'p'),
         "C:\\" + std::string(251, 'p')},
        {"a path outside ASCII comes back in UTF-8", TRUE, "C:\\Users\\Zo\xC3\xAB\\codelist.inf",
         "C:\\Users\\Zo\xC3\xAB\\codelist.inf"},
        // 164 characters, 269 bytes in UTF-8: once cut inside a character.
        {"a Cyrillic path of 269 bytes comes back whole", TRUE, kLongCyrillicPath, kLongCyrillicPath},
        {"a path of 32767 characters comes back whole", TRUE, "C:\\" + std::string(32764, 'p'),
         "C:\\" + std::string(32764, 'p')},
    };
    for (const auto& c : cases) {
        // The pre-filled default name lets each case check that it never leaks into the answer.
        DialogRecord dialog(DialogKind::Open, nullptr, nullptr, kFilter, "", "", "codelist.inf");
        // On cancel nothing is written, so the buffer still holds the default name, yet the answer
        // must be empty.
        if (c.callResult) {
            chooseInDialog(dialog.record(), c.chosen);
        }
        EXPECT_EQ(dialog.result(c.callResult), c.expected) << c.name;
    }
}

}  // namespace
