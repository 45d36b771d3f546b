// A listing with every shown field filled, the base the listing tests vary.
#pragma once

#include "door/data/listing_record.h"

namespace bk {

// Builds a new record on each call, so a test can change its copy freely. The display texts are
// set apart from their parts: a test that changes MaxBaud to 2400 still has BaudText "2400 -
// 14400" unless it sets that too.
inline ListingRecord SampleListing() {
  ListingRecord l;
  l.BoardName = "Harbour Lights";
  l.SysopName = "Ann Smith";
  l.AreaCode = "813";
  l.Exchange = "555";
  l.LastFour = "1234";
  l.City = "Tampa";
  l.State = "FL";
  l.PhoneText = "(813) 555-1234";
  l.Nodes = 4;
  l.OnlineStorage = "300 MB";
  l.MinBaud = 2400;
  l.MaxBaud = 14400;
  l.BaudText = "2400 - 14400";
  l.Hours = "24 hours";
  l.PayRate = "$10 a year";
  l.PayRequired = 1;
  l.Support = "IBM";
  l.SoftwareName = "Wildcat";
  l.SoftwareVersion = "4.0";
  l.SoftwareText = "Wildcat 4.0";
  l.Networks = "FidoNet";
  l.Comment = {"First line", "", "Third", "", ""};
  l.InfoBy = "Joe Caller";
  l.Status = kStatusEntered;
  l.AdFile = "NEWS.ZIP";
  return l;
}

}  // namespace bk
