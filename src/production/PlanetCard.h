// The planet card: the identity texts of the generated planet (name, identifier, coordinates,
// physical figures, star system, surface ratios) written into the seven string components of the
// seed item Planet_String every time it is generated. Effects read them like any string variable.
#pragma once

class VariableItem;

// Shown for a name when the word list gives no syllable (missing or empty list), so that the card
// still reads as a card.
inline constexpr const char* kPlanetCardUnknownName = "UNKNOWN";

// The change callback of Planet_String: rebuilds all seven texts from the seed's stored number and
// the current values of Planet_Shape, Planet_Ring, Planet_Moon and Space_Shape (missing ones read
// as 0). Writes only the components the variable has, never resizes it, and nothing when it is
// locked or is not a string seed.
void BuildPlanetCard(VariableItem* variable);
