// The list as one HTML page: everything it needs is inside it (style and script inline, no
// fonts, pictures or files from elsewhere), and the page's own policy forbids loading anything.
// Every text from the records is converted to UTF-8 and escaped, so nothing a caller typed can
// become markup or script.
#include <string>

#include "door/base/text.h"
#include "tools/export/web_export.h"

namespace bk {

namespace {

constexpr std::string_view kStyle = R"(
:root { color-scheme: light; --line: #c9ced6; --head: #1d3557; --band: #f3f5f8; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.35 system-ui, sans-serif; color: #1b1f24; background: #fff; }
header { padding: 14px 18px 10px; background: var(--head); color: #fff; }
header h1 { margin: 0 0 4px; font-size: 22px; }
header p { margin: 0; color: #d9e2ef; }
.controls { display: flex; flex-wrap: wrap; gap: 10px 18px; align-items: end; padding: 10px 18px;
            border-bottom: 1px solid var(--line); background: #fafbfc; }
.controls label { display: flex; flex-direction: column; font-size: 12px; color: #444; gap: 2px; }
.controls input { font: inherit; padding: 4px 6px; border: 1px solid #98a1ad; border-radius: 3px; }
#q { width: 26em; max-width: 80vw; }
#nodes, #speed { width: 8em; }
#shown { font-size: 13px; color: #333; padding-bottom: 5px; }
.wrap { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid var(--line); padding: 4px 6px; text-align: left; vertical-align: top; }
td { white-space: pre-wrap; }
thead th { position: sticky; top: 0; background: #e4e9f0; z-index: 1; white-space: nowrap; }
th button { all: unset; cursor: pointer; font-weight: 600; }
th button:focus-visible { outline: 2px solid #2b6cb0; }
th[aria-sort=ascending] button::after { content: " \25B2"; }
th[aria-sort=descending] button::after { content: " \25BC"; }
tbody tr:nth-child(even) { background: var(--band); }
td { min-width: 5em; }
td.n { text-align: right; min-width: 0; }
td.nw { white-space: nowrap; }
html.loading tbody tr:nth-child(n+251) { display: none; }
#more { font: inherit; margin: 10px 18px; padding: 4px 12px; }
.empty { padding: 18px; }
.st { display: block; margin: 0 0 3px 1em; font-size: 12px; color: #5b636e; }
.st.up { color: #1e6b34; }
.st.down { color: #a1261e; }
)";

// Set first in the head: while a long list is still loading, only its first rows are laid out
// (a browser lays a table out again and again as rows arrive). Without script every row shows.
constexpr std::string_view kHeadScript = R"(document.documentElement.className = "loading";)";

// Filters and sorts the rows that are already in the page. At most `limit` matching rows are
// shown at a time ("Show more" raises it), so that a list of thousands stays quick to type into
// and to sort: the hidden rows cost the browser no layout. Only rows whose visibility changes
// are touched.
constexpr std::string_view kScript = R"(
(function () {
  "use strict";
  var PAGE = 250;
  var table = document.getElementById("list");
  var body = table.tBodies[0];
  var items = Array.prototype.map.call(body.rows, function (row, i) {
    return { row: row, at: i, shown: true, text: row.getAttribute("data-q").toLowerCase(),
             nodes: Number(row.getAttribute("data-nodes")),
             min: Number(row.getAttribute("data-min")), max: Number(row.getAttribute("data-max")) };
  });
  var order = items.slice();
  var limit = PAGE;
  var q = document.getElementById("q");
  var nodes = document.getElementById("nodes");
  var speed = document.getElementById("speed");
  var shown = document.getElementById("shown");
  var more = document.getElementById("more");

  function show() {
    var words = q.value.toLowerCase().split(/\s+/).filter(Boolean);
    var least = Number(nodes.value) || 0;
    var at = Number(speed.value) || 0;
    var count = 0;
    for (var i = 0; i < order.length; i++) {
      var it = order[i];
      var ok = (least <= 0 || it.nodes >= least) && (at <= 0 || (it.min <= at && it.max >= at));
      for (var w = 0; ok && w < words.length; w++) ok = it.text.indexOf(words[w]) >= 0;
      if (ok) count++;
      var visible = ok && count <= limit;
      if (visible !== it.shown) { it.row.hidden = !visible; it.shown = visible; }
    }
    var text = count + " of " + items.length + " listings match";
    if (count > limit) text += ", the first " + limit + " shown";
    shown.textContent = text;
    more.hidden = count <= limit;
  }
  function filter() { limit = PAGE; show(); }

  var collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
  var heads = table.tHead.rows[0].cells;
  function sortBy(col) {
    var th = heads[col];
    var dir = th.getAttribute("aria-sort") === "ascending" ? -1 : 1;
    var kind = th.getAttribute("data-kind");
    var keyed = items.map(function (it) {
      var text = it.row.cells[col].textContent;
      return { it: it, k: kind === "num" ? Number(text) : text };
    });
    // A speed range sorts by its lowest speed, then by its highest.
    keyed.sort(function (a, b) {
      var c = kind === "num"     ? a.k - b.k
              : kind === "range" ? a.it.min - b.it.min || a.it.max - b.it.max
                                 : collator.compare(a.k, b.k);
      return c !== 0 ? c * dir : a.it.at - b.it.at;
    });
    order = keyed.map(function (e) { return e.it; });
    // The rows are moved while their body is out of the document: moving thousands of rows
    // inside a shown table costs seconds, outside it a fraction of that.
    var next = body.nextSibling;
    table.removeChild(body);
    var frag = document.createDocumentFragment();
    order.forEach(function (it) { frag.appendChild(it.row); });
    body.appendChild(frag);
    table.insertBefore(body, next);
    for (var i = 0; i < heads.length; i++) heads[i].setAttribute("aria-sort", "none");
    th.setAttribute("aria-sort", dir === 1 ? "ascending" : "descending");
    show();
  }

  Array.prototype.forEach.call(heads, function (th, col) {
    th.querySelector("button").addEventListener("click", function () { sortBy(col); });
  });
  [q, nodes, speed].forEach(function (el) {
    el.addEventListener("input", filter);
    el.addEventListener("change", filter);
  });
  more.addEventListener("click", function () { limit += PAGE; show(); });
  document.getElementById("controls").hidden = false;
  show();
  document.documentElement.className = "";
})();
)";

enum class Kind { kText, kNumber, kSpeedRange };

struct Column {
  std::string_view label;
  Kind kind;
};

// The card's fields, under the card's own labels.
constexpr Column kColumns[] = {
    {"#", Kind::kNumber},
    {"BBS Name", Kind::kText},
    {"Number", Kind::kText},
    {"Nodes", Kind::kNumber},
    {"City", Kind::kText},
    {"State", Kind::kText},
    {"Hours", Kind::kText},
    {"Baud Range", Kind::kSpeedRange},
    {"Online Storage", Kind::kText},
    {"Networks", Kind::kText},
    {"Sysop Name", Kind::kText},
    {"BBS Software", Kind::kText},
    {"Pay Rate", Kind::kText},
    {"System Support", Kind::kText},
    {"Comments", Kind::kText},
    {"Attached File", Kind::kText},
    {"Info By", Kind::kText},
    {"Internet", Kind::kText},
};

std::string Html(std::string_view cp437) { return EscapeHtml(Cp437ToUtf8(cp437)); }

void Cell(std::string& out, std::string_view cp437) {
  out += "<td>";
  out += Html(cp437);
  out += "</td>";
}

void NumberCell(std::string& out, int64_t value) {
  out += "<td class=n>";
  out += std::to_string(value);
  out += "</td>";
}

// A host as a URL holds it: an IPv6 literal in brackets.
std::string UrlHost(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

void Link(std::string& out, std::string_view href, std::string_view text) {
  out += "<a href=\"";
  out += EscapeHtml(href);
  out += "\" rel=\"noopener noreferrer\">";
  out += EscapeHtml(text);
  out += "</a>";
}

// A time of a check as the page shows it, in UTC, with its machine-readable form.
std::string CheckTime(int64_t at) {
  return "<time datetime=\"" + IsoTime(at) + "\">" + UtcTime(at, "%Y-%m-%d %H:%M UTC") + "</time>";
}

// A service's state under it, on a line of its own: "up, checked ...", "down since ...: refused,
// checked ...", or "not checked".
void StateLine(std::string& out, const ServiceCheck* check) {
  const ServiceState state = StateOf(check);
  out += "<span class=\"st ";
  out += StateName(state);
  out += "\">";
  if (state == ServiceState::kUnchecked) {
    out += "not checked";
  } else {
    out += state == ServiceState::kUp ? "up" : "down";
    if (state == ServiceState::kDown && check->down_since > 0) {
      out += " since " + CheckTime(check->down_since);
    }
    if (state == ServiceState::kDown && !check->reason.empty()) {
      out += ": " + EscapeHtml(BannerText(check->reason));
    }
    out += ", checked " + CheckTime(check->checked_at);
  }
  out += "</span>";
}

// The listing's services, one a line: telnet and SSH as links a terminal program opens, rlogin
// as text (browsers know no rlogin: links), the web address as a link, the e-mail as text. Each
// but the e-mail has its state below it. The store keeps only values that passed its checks,
// which allow no blank, quote or control byte.
void ServicesCell(std::string& out, const ListingServices& s,
                  const std::vector<ServiceCheck>& checks) {
  out += "<td class=nw>";
  bool any = false;
  bool line_ended = false;  // a state line (a block of its own) ends the line before it
  auto next = [&] {
    if (any && !line_ended) out += "<br>";
    any = true;
    line_ended = false;
  };
  auto state = [&](const ServiceCheck* check) {
    StateLine(out, check);
    line_ended = true;
  };
  if (!s.telnet_host.empty()) {
    next();
    const std::string address = UrlHost(s.telnet_host) + ":" + std::to_string(s.telnet_port);
    Link(out, "telnet://" + address, "telnet " + address);
    state(CheckOf(checks, CheckedProtocol::kTelnet, s.telnet_host, s.telnet_port));
  }
  if (!s.ssh_host.empty()) {
    next();
    const std::string address = UrlHost(s.ssh_host) + ":" + std::to_string(s.ssh_port);
    Link(out, "ssh://" + address, "ssh " + address);
    state(CheckOf(checks, CheckedProtocol::kSsh, s.ssh_host, s.ssh_port));
  }
  if (!s.rlogin_host.empty()) {
    next();
    out += EscapeHtml("rlogin " + UrlHost(s.rlogin_host) + ":" + std::to_string(s.rlogin_port));
    state(CheckOf(checks, CheckedProtocol::kRlogin, s.rlogin_host, s.rlogin_port));
  }
  if (!s.web.empty()) {
    next();
    Link(out, s.web, s.web);
    state(CheckOf(checks, CheckedProtocol::kWeb, s.web, 0));
  }
  if (!s.email.empty()) {
    next();
    out += EscapeHtml(s.email);
  }
  if (!any) out += "None!";
  out += "</td>";
}

void Row(std::string& out, const ListingRecord& r, const ListingServices& services,
         const std::vector<ServiceCheck>& checks) {
  // What the search box looks through: the texts of the door's seven text searches, one a line
  // so that no typed word can match across two of them.
  const std::string* searched[] = {&r.AreaCode, &r.Exchange, &r.BoardName,   &r.SysopName,
                                   &r.City,     &r.State,    &r.SoftwareName};
  out += "<tr data-q=\"";
  for (const std::string* text : searched) {
    if (text != searched[0]) out += '\n';
    out += Html(*text);
  }
  out += "\" data-nodes=\"" + std::to_string(r.Nodes) + "\" data-min=\"" +
         std::to_string(r.MinBaud) + "\" data-max=\"" + std::to_string(r.MaxBaud) + "\">";
  NumberCell(out, r.RecordNumber);
  Cell(out, r.BoardName);
  out += "<td class=nw>";
  out += Html(r.PhoneText);
  out += "</td>";
  NumberCell(out, r.Nodes);
  Cell(out, r.City);
  Cell(out, r.State);
  Cell(out, r.Hours);
  out += "<td class=nw>";
  out += Html(r.BaudText);
  out += "</td>";
  Cell(out, r.OnlineStorage);
  Cell(out, r.Networks);
  Cell(out, r.SysopName);
  Cell(out, r.SoftwareText);
  Cell(out, r.PayRequired == 1 ? std::string_view(r.PayRate) : std::string_view("Free Access"));
  Cell(out, r.Support);
  out += "<td>";
  bool any = false;
  for (const std::string& line : r.Comment) {
    if (line.empty()) continue;
    if (any) out += "<br>";
    out += Html(line);
    any = true;
  }
  if (!any) out += "None!";
  out += "</td>";
  Cell(out, HasAd(r) ? std::string_view(r.AdFile) : std::string_view("None!"));
  Cell(out, r.InfoBy);
  ServicesCell(out, services, checks);
  out += "</tr>\n";
}

std::string TimeText(const char* format, const std::tm& tm) {
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

std::string ListingsPage(const std::vector<ListingRecord>& listings, std::string_view board_name,
                         std::time_t exported_at, const std::vector<ListingServices>& services,
                         const std::vector<std::vector<ServiceCheck>>& checks, bool hide_down) {
  std::tm utc{};
  std::tm local{};
  gmtime_r(&exported_at, &utc);
  localtime_r(&exported_at, &local);
  const std::string name = Html(TrimSpaces(board_name));
  const std::string title = name.empty() ? "BBS List" : name + " &ndash; BBS List";
  const std::vector<ServiceCheck> no_checks;
  const ListingServices no_services;
  // The listings the page shows, by their place in `listings`.
  std::vector<size_t> shown;
  shown.reserve(listings.size());
  for (size_t i = 0; i < listings.size(); ++i) {
    const ListingServices& s = i < services.size() ? services[i] : no_services;
    if (hide_down && EveryConnectionDown(s, i < checks.size() ? checks[i] : no_checks)) continue;
    shown.push_back(i);
  }
  const size_t left_out = listings.size() - shown.size();
  const std::string count = std::to_string(shown.size());

  std::string out;
  out.reserve(4096 + listings.size() * 1400);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Nothing may be loaded from anywhere: the page is complete as it is.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'; base-uri 'none'; "
      "form-action 'none'\">\n";
  out += "<title>" + title + "</title>\n<script>";
  out += kHeadScript;
  out += "</script>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>" + title + "</h1>\n";
  out += "<p><span id=\"total\">" + count + "</span> " +
         (shown.size() == 1 ? "listing" : "listings") + ", exported <time id=\"exported\" " +
         "datetime=\"" + TimeText("%Y-%m-%dT%H:%M:%SZ", utc) + "\">" +
         EscapeHtml(TimeText("%Y-%m-%d %H:%M %Z", local)) + "</time>";
  if (left_out > 0) {
    out += "; <span id=\"down\">" + std::to_string(left_out) + "</span> " +
           (left_out == 1 ? "board" : "boards") + " found down left out";
  }
  out += "</p>\n</header>\n";
  out +=
      "<div class=\"controls\" id=\"controls\" hidden>\n"
      "<label>Search name, sysop, city, state, software, area code or exchange"
      "<input id=\"q\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\"></label>\n"
      "<label>Nodes at least<input id=\"nodes\" type=\"number\" min=\"0\" max=\"32000\"></label>\n"
      "<label>Baud rate<input id=\"speed\" type=\"number\" min=\"0\" max=\"115999\"></label>\n"
      "<div id=\"shown\" aria-live=\"polite\"></div>\n</div>\n";
  out += "<div class=\"wrap\">\n<table id=\"list\">\n<thead><tr>";
  for (const Column& c : kColumns) {
    out += "<th scope=\"col\" aria-sort=\"none\"";
    if (c.kind == Kind::kNumber) out += " data-kind=\"num\"";
    if (c.kind == Kind::kSpeedRange) out += " data-kind=\"range\"";
    out += "><button type=\"button\">";
    out += c.label;
    out += "</button></th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  for (size_t i : shown) {
    Row(out, listings[i], i < services.size() ? services[i] : no_services,
        i < checks.size() ? checks[i] : no_checks);
  }
  out += "</tbody>\n</table>\n</div>\n";
  out += "<button type=\"button\" id=\"more\" hidden>Show more</button>\n";
  if (listings.empty()) out += "<p class=\"empty\">The list is empty.</p>\n";
  out += "<script>";
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace bk
