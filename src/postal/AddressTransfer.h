#pragma once

#include "postal/PostalEntry.h"

// The address boxes of the client register, as their texts.
struct ClientAddress
{
    QString cep; // stored form, "99999-999" or empty
    QString street;
    QString district;
    QString city;
    QString state;
};

namespace AddressTransfer {
// The boxes after a postal entry was put into them: the code in its mask's
// form; the street made anew of the entry's type, title and description
// joined by single spaces; district, city and state taken over. Every value
// is cut to its box's length and put in capitals as the boxes take it. An
// entry without a street (a city with a single code) leaves street and
// district as typed unless it names a district.
ClientAddress apply(const PostalEntry &entry, const ClientAddress &boxes);
} // namespace AddressTransfer
