// The card's way to visit the board it shows: whether V is offered, and the visit itself with the
// notice before it and the door's screen given back after it.
#pragma once

#include <optional>
#include <string>

namespace bk {

// The board a visit from CurrentListing's card would reach.
struct VisitPlan {
  std::string host;
  int port = 0;
  bool rlogin = false;
};

// The plan when V is offered at CurrentListing's card: visits are on in BoardKeep.ini, the
// Internet rows are shown, the caller's level is at least the sysop's minimum, the listing has a
// telnet service (else an rlogin one), and, when the sysop limits visits to boards found up, the
// checker's finding for that very address is up. nullopt otherwise.
std::optional<VisitPlan> VisitOffered();

// Visits the board: the notice with the way back, the relay, then a word on how it ended. The
// caller of this redraws the card.
void VisitBoard(const VisitPlan& plan);

}  // namespace bk
