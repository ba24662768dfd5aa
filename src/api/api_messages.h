// What the API says to the shop (Greek, as the catalogue's other notices) and to the log.
#pragma once

#include <string_view>

namespace meridox::api::msg {

// %s: the address (http://host:port/), %s: the system's reason.
inline constexpr std::string_view sApiNotStarted =
    "Η υπηρεσία API δεν ξεκίνησε στη διεύθυνση %s: %s. "
    "Οι εντολές από τον φάκελο εκτελούνται κανονικά.";
// %s: the job file, %s: the system's reason.
inline constexpr std::string_view sApiStoreFailed =
    "Οι εργασίες του API δεν φυλάσσονται στο αρχείο %s: %s. Η υπηρεσία API δεν ξεκίνησε· "
    "οι εντολές από τον φάκελο εκτελούνται κανονικά.";
// %s: the address.
inline constexpr std::string_view sApiOutsideLoopback =
    "Η υπηρεσία API δέχεται συνδέσεις και από άλλους υπολογιστές (%s): "
    "όποιος έχει το κλειδί (Token) στέλνει εντολές στην ταμειακή.";
// %s: the system's reason.
inline constexpr std::string_view sApiTokenNotSaved =
    "Το κλειδί (Token) του API δεν γράφτηκε στο Config.ini: %s.";

inline constexpr std::string_view sApiServing = "API at %s";
inline constexpr std::string_view sApiDisabled = "API disabled ([Api] Enabled=0)";

}  // namespace meridox::api::msg
