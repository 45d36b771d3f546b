// The editor of the external programs: the four transfer protocols and the archiver.
#pragma once

#include <string>

namespace bk {

// The protocol set-up menu; returns on Q.
void ProtocolSetup();
// Path, send and receive command line of protocol entry 1 to 4; Protos.Dat is written after.
void EditProtocol(int entry);
// Path and command line of the archiver; Protos.Dat is written after.
void EditArchiver();
// Up to 40 typed characters replace the field; an empty entry keeps it.
void EditField(std::string& field);

}  // namespace bk
