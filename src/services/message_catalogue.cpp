/*
 * Resolves a message code to its text by binary search over a constant table. The table is laid
 * out and its order checked at compile time, so a lookup builds nothing and the returned view
 * stays valid for the whole program. A code without an entry is looked up once more as
 * message::cannot_show, which makes that entry one the table has to keep.
 */
#include "services/message_catalogue.h"

#include <algorithm>
#include <array>
#include <utility>

namespace despacer {
namespace {

struct Entry {
  uint16_t code;
  // In the table below a literal is split after a \x escape whenever the next letter is itself a
  // hex digit, as in "dr\x81" "cken": unsplit, the escape would swallow the "c".
  std::string_view text;
};

// Sorted by code. The texts of statements and devices this program never
// uses are not kept: they fall back to 0x10FF like any unknown code.
constexpr std::array catalogue = {
    Entry{0x1005, "Unzul\x84ssiger Funktionsaufruf"},
    Entry{0x1006, "\x9A" "berlauf"},
    Entry{0x1007, "Speicherkapazit\x84t reicht nicht aus"},
    Entry{0x100E, "Platz f\x81r Zeichenkette nicht ausreichend"},
    Entry{0x1010, "Zeichenkettenformel zu umfangreich"},
    Entry{0x1018, "Laufzeitfehler am Ger\x84t"},
    Entry{0x1019, "Ger\x84tefehler"},
    Entry{0x101B, "Papier zu Ende"},
    Entry{0x1034, "Falscher Dateiname oder Dateinummer"},
    Entry{0x1035, "Datei nicht gefunden"},
    Entry{0x1036, "Falscher Dateimodus"},
    Entry{0x1037, "Datei bereits ge\x94" "ffnet"},
    Entry{0x1039, "Ger\x84te-E/A-Fehler"},
    Entry{0x103D, "Diskette/Festplatte voll"},
    Entry{0x103E, "Eingabe nach Dateiende"},
    Entry{0x103F, "Falsche Datensatznummer"},
    Entry{0x1040, "Unzul\x84ssiger Dateiname"},
    Entry{0x1043, "Zu viele Dateien"},
    Entry{0x1044, "Ger\x84t nicht verf\x81gbar"},
    Entry{0x1046, "Zugriff nicht gestattet"},
    Entry{0x1047, "Diskette nicht bereit"},
    Entry{0x1048, "Datentr\x84gerfehler"},
    Entry{0x104B, "Pfad-/Datei-Zugriffsfehler"},
    Entry{0x104C, "Pfad nicht gefunden"},
    Entry{0x10FF, "Fehler kann nicht ausgegeben werden"},
    Entry{0x8007, "Beliebige Taste zum Fortsetzen dr\x81" "cken"},
    Entry{0x8008, " in "},
    Entry{0x800A, "Zeile "},
    Entry{0x800B, "Modul "},
    Entry{0x800C, " an Adresse "},
    Entry{0x800D, "*Unterbrochen*"},
    Entry{0x9000, "Zeichenkettenbereich besch\x84" "digt"},
    Entry{0x9006, "STOP"},
    Entry{0x9400, "Keine Zeilennummer in "},
    Entry{0x9800, "DOS 2.10 oder h\x94here Version erforderlich"},
    Entry{0x9802, "Speicherkapazit\x84t reicht nicht aus"},
    Entry{0x9803, "DOS-Speicherbereich Fehler"},
    Entry{0x9804, "Far Heap besch\x84" "digt"},
    Entry{0x9A00, "R6000\r\n- Stapel\x81" "berlauf\r\n"},
    Entry{0x9A02, "R6002\r\n- Gleitkomma nicht geladen\r\n"},
    Entry{0x9AFF, "\r\nLaufzeitfehler "},
};

// The binary search in message_text relies on this order, so an entry put in the wrong place stops
// the build instead of making lookups miss. Two neighbours with the same code would still pass,
// and the search would then return the first.
static_assert(std::is_sorted(catalogue.begin(), catalogue.end(),
                             [](const Entry& a, const Entry& b) {
                               return a.code < b.code;
                             }));

}  // namespace

std::string_view message_text(uint16_t code) {
  const auto* found = std::lower_bound(
      catalogue.begin(), catalogue.end(), code,
      [](const Entry& e, uint16_t c) { return e.code < c; });
  // lower_bound gives the first entry not below the code, which need not be a match: 0x1002 lands
  // on 0x1005 and falls back. A code above 0x9AFF gives end(), so that test must come before the
  // entry is read.
  if (found == catalogue.end() || found->code != code) {
    // Goes one level deep only, because 0x10FF is in the table; without that entry this call would
    // never return.
    return message_text(message::cannot_show);
  }
  return found->text;
}

}  // namespace despacer
