// The run's outcome messages as a user reads them, for the tests that check them.
#pragma once

namespace tmsim::test {

inline constexpr const char* MISSING = "Es ist ein Fehler aufgetreten! (Turingtabelleneintrag existiert nicht)";
inline constexpr const char* TAPE_END = "Es ist ein Fehler aufgetreten! (Unser Band ist leider nur endlich)";
inline constexpr const char* ENDLESS = "Das Programm ist erfolgreich in eine Endlosschleife geraten!";
inline constexpr const char* ABORTED = "Das Programm wurde vom Benutzer abgebrochen!";

}  // namespace tmsim::test
