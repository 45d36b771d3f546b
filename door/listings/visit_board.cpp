// The card's visit: what decides V, the notice before connecting, and the door's screen after.
#include "door/listings/visit_board.h"

#include <string_view>

#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/data/service_checks.h"
#include "door/data/services_store.h"
#include "door/data/settings.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"
#include "door/runtime/visit_relay.h"
#include "door/screens/color_roles.h"

namespace bk {
namespace {

constexpr int kEndingNoticeMs = 1500;

// The board's way in for a visit: telnet first, as the card shows it, else rlogin.
std::optional<VisitPlan> PlanFor(const ListingServices& services) {
  // SSH and the web are not considered, so a listing with only those gets no plan and no visit is
  // offered.
  if (!services.telnet_host.empty()) {
    return VisitPlan{services.telnet_host, services.telnet_port, false};
  }
  if (!services.rlogin_host.empty()) {
    return VisitPlan{services.rlogin_host, services.rlogin_port, true};
  }
  return std::nullopt;
}

bool FoundUp(const ListingServices& services, const VisitPlan& plan) {
  const std::vector<ServiceCheck> checks = ReadServiceChecks(Env.working_folder, CurrentListing);
  for (const auto& address : AddressesOf(services)) {
    // Finds the address the plan was made from. The rlogin comparison alone would let an SSH or
    // web address pass for telnet, so those two are ruled out by name.
    const bool same = address.host == plan.host && address.port == plan.port &&
                      (address.protocol == CheckedProtocol::kRlogin) == plan.rlogin &&
                      address.protocol != CheckedProtocol::kSsh &&
                      address.protocol != CheckedProtocol::kWeb;
    if (!same) continue;
    const ServiceCheck* check = FindCheck(checks, address);
    // The first matching address decides, and one without a finding counts as not up.
    return check != nullptr && check->up;
  }
  return false;
}

// What the caller reads when the visit could not start.
std::string RefusalText(std::string_view problem) {
  // The wording of the problem picks the sentence: a text ending in " address" is put in brackets
  // as the kind of address refused, and anything else is given as the reason for a failed
  // connection. Changing that ending changes which sentence the caller reads.
  if (problem.ends_with(" address")) {
    return "This board's address (" + std::string(problem) + ") may not be visited from here.";
  }
  return "The board could not be reached: " + std::string(problem) + ".";
}

}  // namespace

// The settings and the caller's level are tested before the listing's services are read, and the
// findings are read only when visits are limited to boards found up. Each failed test gives no
// plan, which means no visit.
std::optional<VisitPlan> VisitOffered() {
  const DoorSettings& settings = Settings();
  if (!settings.visit_enabled || !settings.internet_rows) return std::nullopt;
  // A caller exactly at the minimum level may visit.
  if (Call.SecurityLevel < settings.visit_min_level) return std::nullopt;
  const ServicesRead read = ReadServices(Env.working_folder, CurrentListing);
  if (read.known != ServicesKnown::kKnown) return std::nullopt;
  std::optional<VisitPlan> plan = PlanFor(read.services);
  // `plan` is tested first because FoundUp is handed its contents.
  if (plan && settings.visit_only_up && !FoundUp(read.services, *plan)) return std::nullopt;
  return plan;
}

void VisitBoard(const VisitPlan& plan) {
  const std::string name = PrintableListing(CurrentListing).BoardName;
  DoorNewLine();
  UseDescriptionColor();
  DoorWriteLn("Connecting to " + name + " at " + VisitAddress(plan.host, plan.port) +
              " ... press Ctrl-] to come back");
  SetLightGray();
  // The notice has to go out before RunVisit takes over, so that the caller sees how to come back
  // before the board's own text arrives.
  FlushOutput();
  VisitTarget target{name, plan.host, plan.port, plan.rlogin, Settings().visit_allow_private};
  const VisitOutcome outcome = RunVisit(target);
  // Whatever the board left the caller's terminal in, the door's colours and cursor come back.
  if (Call.AnsiEnabled) RemoteWrite("\x1b[0m\x1b[?25h");
  SetLightGray();
  DoorNewLine();
  // Only a refusal has a problem to report; every other ending reads as a return from the board.
  if (outcome.ending == VisitEnding::kRefused) {
    UseDescriptionColor();
    DoorWriteLn(RefusalText(outcome.problem));
  } else {
    UseDescriptionColor();
    DoorWriteLn("Back from " + name + ".");
  }
  SetLightGray();
  // Holds the last line for a second and a half before control goes back to the calling screen.
  Delay(kEndingNoticeMs);
}

}  // namespace bk
