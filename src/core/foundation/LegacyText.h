#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// Bytes in a legacy code page, read as text when nothing says which code page they are in. The
// East Asian code pages share their byte ranges (Shift JIS, EUC-JP, Big5 and GBK each accept much
// of the others' text) and the single-byte ones accept anything, so being accepted proves little:
// every code page that accepts all the bytes strictly is a candidate, and the one whose text reads
// most like writing in its own script wins. ICU's statistical detector only settles a tie.
// Stateless; any thread.
namespace LegacyText {

// The writing a code page is made for, which its text is judged as.
enum class Script { japanese, simplifiedChinese, traditionalChinese, korean, western, centralEuropean, cyrillic };

// How much `text` reads like writing in `script`. Raised by kana, by the most used Han characters
// of that writing and Hangul syllables, by accented letters that fit one language the code page
// serves, by Cyrillic letters frequent in Russian and by paired Spanish and angle quotation marks;
// lowered by controls, unassigned or private characters, kana or Hangul outside their own code
// pages, symbols inside words, words that mix scripts, flip to capitals or are made of accents
// alone, and lone Han characters against Latin letters. Only relative values mean anything. Looks
// at the first 32,768 characters.
int plausibility(QStringView text, Script script);

// The text of the most plausible code page among Shift JIS, EUC-JP, GBK and GB 18030, Big5,
// EUC-KR, Windows-1252 (ISO 8859-1 where the bytes 80-9F are absent; Mac Roman where it leaves a
// byte unassigned), ISO 8859-2, ISO 8859-5 and KOI8-R that accept every byte. `cut`: the bytes
// are the start of a longer text, so a character split at their end is dropped. Nothing when no
// code page accepts the bytes.
std::optional<QString> decode(const QByteArray& bytes, bool cut = false);

}  // namespace LegacyText
