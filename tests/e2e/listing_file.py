"""BrdKeep.Dat read and written from outside the door: the 1325-byte listing record at its fixed
offsets, for tests and benchmarks that prepare a database or check one the door left behind."""

import struct

RECORD_SIZE = 1325

# (name, offset, kind, capacity): kind "s" a text of one length byte and capacity bytes, "h" a
# little-endian int16, "i" an int32.
FIELDS = [
    ("RecordNumber", 0, "h", 0), ("BoardName", 2, "s", 60), ("SysopName", 63, "s", 60),
    ("AreaCode", 124, "s", 3), ("Exchange", 128, "s", 3), ("LastFour", 132, "s", 4),
    ("City", 137, "s", 60), ("State", 198, "s", 60), ("PhoneText", 259, "s", 60),
    ("Nodes", 320, "h", 0), ("SpareText", 322, "s", 60), ("SpareNumber", 383, "h", 0),
    ("OnlineStorage", 385, "s", 60), ("MinBaud", 446, "i", 0), ("MaxBaud", 450, "i", 0),
    ("BaudText", 454, "s", 60), ("Hours", 515, "s", 60), ("PayRate", 576, "s", 60),
    ("PayRequired", 637, "h", 0), ("Support", 639, "s", 60), ("SoftwareName", 700, "s", 60),
    ("SoftwareVersion", 761, "s", 60), ("SoftwareText", 822, "s", 60),
    ("Networks", 883, "s", 60),
] + [("Comment%d" % (i + 1), 944 + 61 * i, "s", 60) for i in range(5)] + [
    ("InfoBy", 1249, "s", 60), ("Status", 1310, "h", 0), ("AdFile", 1312, "s", 12),
]

STATUS_DELETED, STATUS_ENTERED, STATUS_BUILT_IN = 0, 1, 2


def encode(listing):
    """A record's bytes from a dict of fields (missing texts empty, missing numbers 0)."""
    data = bytearray(RECORD_SIZE)
    for name, offset, kind, cap in FIELDS:
        value = listing.get(name, "" if kind == "s" else 0)
        if kind == "s":
            raw = value.encode("cp437")[:cap]
            data[offset] = len(raw)
            data[offset + 1:offset + 1 + len(raw)] = raw
        else:
            struct.pack_into("<h" if kind == "h" else "<i", data, offset, value)
    return bytes(data)


def decode(data):
    """The fields of one record, and a list of what is wrong with its bytes: a length byte past
    its capacity, or bytes after a text's length that are not zero (the door writes zeros
    there, so either shows a record made of pieces of different writes)."""
    listing, faults = {}, []
    for name, offset, kind, cap in FIELDS:
        if kind == "s":
            length = data[offset]
            if length > cap:
                faults.append("%s length %d past %d" % (name, length, cap))
                length = cap
            listing[name] = data[offset + 1:offset + 1 + length].decode("cp437")
            if any(data[offset + 1 + length:offset + 1 + cap]):
                faults.append("%s has bytes after its text" % name)
        else:
            fmt = "<h" if kind == "h" else "<i"
            listing[name] = struct.unpack_from(fmt, data, offset)[0]
    return listing, faults


def read_all(path):
    """Every whole record of the file, and the size of a partial record at its end (0 when the
    file is whole records only)."""
    with open(path, "rb") as f:
        data = f.read()
    whole = len(data) // RECORD_SIZE
    return ([data[i * RECORD_SIZE:(i + 1) * RECORD_SIZE] for i in range(whole)],
            len(data) % RECORD_SIZE)


def bench_listing(n):
    """Listing n of a large test database: a caller's entry with a number of its own."""
    return {
        "RecordNumber": n, "BoardName": "Board number %d" % n, "SysopName": "Sysop %d" % n,
        "AreaCode": "%03d" % (200 + n % 800), "Exchange": "555", "LastFour": "%04d" % (n % 10000),
        "City": "Springfield", "State": "Ohio",
        "PhoneText": "(%03d) 555-%04d" % (200 + n % 800, n % 10000), "Nodes": 1 + n % 8,
        "SpareText": "None", "OnlineStorage": "120 MB", "MinBaud": 1200, "MaxBaud": 14400,
        "BaudText": "1200 - 14400", "Hours": "24 Hours", "PayRate": "None", "Support": "IBM",
        "SoftwareName": "Tinderbox", "SoftwareVersion": "1.7", "SoftwareText": "Tinderbox 1.7",
        "Networks": "FidoNet", "Comment1": "A board of the benchmark list.",
        "InfoBy": "Bench Caller", "Status": STATUS_ENTERED, "AdFile": "",
    }


def write_database(path, count):
    with open(path, "wb") as f:
        for n in range(1, count + 1):
            f.write(encode(bench_listing(n)))
