/*
 * Turns single codes and bit fields of an ASF! table into English names by searching constant
 * lists. Code lookups go through Find or, for event offsets, a search on a three-part key, and
 * give a pointer to a string literal or nullptr when nothing matches, so callers test the result
 * before using it. Bit fields go through SetBits, which gives one string for each set bit. Static
 * assertions make a repeated key a build error, so the order of entries does not affect a result.
 * No state is kept between calls.
 */
#include "host/asf_table/asf_table_names.h"

#include "asf/asf_record_layout.h"

namespace {

// One code and its name. The lists are searched by Value, so entries need not be sorted or
// contiguous. Name has to live as long as the program, because Find hands out the pointer itself
// and not a copy.
struct VALUE_NAME {
  UINT8 Value;
  const char *Name;
};

// Platform Event Trap sensor types.
constexpr VALUE_NAME kSensorTypes[] = {
    {0x01, "temperature"},
    {0x02, "voltage"},
    {0x03, "current"},
    {0x04, "fan"},
    {0x05, "physical security"},
    {0x06, "platform security violation attempt"},
    {0x07, "processor"},
    {0x08, "power supply"},
    {0x09, "power unit"},
    {0x0A, "cooling device"},
    {0x0B, "other units-based sensor"},
    {0x0C, "memory"},
    {0x0D, "drive slot (bay)"},
    {0x0E, "POST memory resize"},
    {0x0F, "system firmware progress"},
    {0x10, "event logging disabled"},
    {0x11, "watchdog 1"},
    {0x12, "system event"},
    {0x13, "critical interrupt"},
    {0x14, "button"},
    {0x15, "module/board"},
    {0x16, "microcontroller/coprocessor"},
    {0x17, "add-in card"},
    {0x18, "chassis"},
    {0x19, "chip set"},
    {0x1A, "other FRU"},
    {0x1B, "cable/interconnect"},
    {0x1C, "terminator"},
    {0x1D, "system boot initiated"},
    {0x1E, "boot error"},
    {0x1F, "OS boot"},
    {0x20, "OS critical stop"},
    {0x21, "slot/connector"},
    {0x22, "system ACPI power state"},
    {0x23, "watchdog 2"},
    {0x24, "platform alert"},
};

// kSensorSpecific is more than a shorthand: AsfEventOffsetName compares against it to decide
// whether the sensor type takes part in the lookup.
constexpr UINT8 kThreshold = 0x01, kSensorSpecific = 0x6F;

// Codes 0x70 to 0x7F are absent because AsfEventTypeName answers them before it searches; an entry
// added in that range would never be reached.
constexpr VALUE_NAME kEventTypes[] = {
    {kThreshold, "threshold"},
    {0x02, "discrete: DMI usage state"},
    {0x03, "digital discrete: state"},
    {0x04, "digital discrete: predictive failure"},
    {0x05, "digital discrete: limit"},
    {0x06, "digital discrete: performance"},
    {0x07, "discrete: severity"},
    {0x08, "digital discrete: device presence"},
    {0x09, "digital discrete: device enabled"},
    {0x0A, "discrete: availability state"},
    {0x0B, "discrete: redundancy"},
    {0x0C, "discrete: ACPI device power state"},
    {kSensorSpecific, "sensor-specific"},
};

// An offset's name depends on the event type and, for sensor-specific
// events, on the sensor type (0 here for the generic event types).
struct OFFSET_NAME {
  // Compared as it stands, so an OEM event type such as 0x70 matches no row and its offsets have
  // no name.
  UINT8 EventType;
  // A row for a generic event type has to hold 0 here. AsfEventOffsetName searches with 0 for
  // those types, so a row with another value could not be found.
  UINT8 SensorType;
  // Compared as a whole byte: 0x81 does not match a row for 0x01.
  UINT8 Offset;
  const char *Name;
};

// Grouped by event type and sensor type for the reader only; the lookup scans from the top. Event
// types 0x02, 0x06, 0x07 and 0x0A to 0x0C have a name in kEventTypes but no rows here, so their
// offsets give nullptr.
constexpr OFFSET_NAME kEventOffsets[] = {
    {kThreshold, 0, 0x00, "lower non-critical, going low"},
    {kThreshold, 0, 0x01, "lower non-critical, going high"},
    {kThreshold, 0, 0x02, "lower critical, going low"},
    {kThreshold, 0, 0x03, "lower critical, going high"},
    {kThreshold, 0, 0x04, "lower non-recoverable, going low"},
    {kThreshold, 0, 0x05, "lower non-recoverable, going high"},
    {kThreshold, 0, 0x06, "upper non-critical, going low"},
    {kThreshold, 0, 0x07, "upper non-critical, going high"},
    {kThreshold, 0, 0x08, "upper critical, going low"},
    {kThreshold, 0, 0x09, "upper critical, going high"},
    {kThreshold, 0, 0x0A, "upper non-recoverable, going low"},
    {kThreshold, 0, 0x0B, "upper non-recoverable, going high"},
    {0x03, 0, 0x00, "state deasserted"},
    {0x03, 0, 0x01, "state asserted"},
    {0x04, 0, 0x00, "predictive failure deasserted"},
    {0x04, 0, 0x01, "predictive failure asserted"},
    {0x05, 0, 0x00, "limit not exceeded"},
    {0x05, 0, 0x01, "limit exceeded"},
    {0x08, 0, 0x00, "device removed or absent"},
    {0x08, 0, 0x01, "device inserted or present"},
    {0x09, 0, 0x00, "device disabled"},
    {0x09, 0, 0x01, "device enabled"},
    {kSensorSpecific, 0x05, 0x00, "general chassis intrusion"},
    {kSensorSpecific, 0x05, 0x01, "drive bay intrusion"},
    {kSensorSpecific, 0x05, 0x02, "I/O card area intrusion"},
    {kSensorSpecific, 0x05, 0x03, "processor area intrusion"},
    {kSensorSpecific, 0x05, 0x04, "LAN leash lost"},
    {kSensorSpecific, 0x05, 0x05, "unauthorized dock/undock"},
    {kSensorSpecific, 0x05, 0x06, "fan area intrusion"},
    {kSensorSpecific, 0x06, 0x00, "secure mode violation attempt"},
    {kSensorSpecific, 0x06, 0x01, "pre-boot user password violation attempt"},
    {kSensorSpecific, 0x06, 0x02, "pre-boot setup password violation attempt"},
    {kSensorSpecific, 0x06, 0x03, "pre-boot network boot password violation attempt"},
    {kSensorSpecific, 0x06, 0x04, "other pre-boot password violation attempt"},
    {kSensorSpecific, 0x06, 0x05, "out-of-band access password violation attempt"},
    {kSensorSpecific, 0x07, 0x00, "IERR"},
    {kSensorSpecific, 0x07, 0x01, "thermal trip"},
    {kSensorSpecific, 0x07, 0x02, "FRB1/BIST failure"},
    {kSensorSpecific, 0x07, 0x03, "FRB2/hang in POST failure"},
    {kSensorSpecific, 0x07, 0x04, "FRB3/processor start-up failure"},
    {kSensorSpecific, 0x07, 0x05, "configuration error"},
    {kSensorSpecific, 0x07, 0x06, "uncorrectable CPU-complex error"},
    {kSensorSpecific, 0x07, 0x07, "processor presence detected"},
    {kSensorSpecific, 0x07, 0x08, "processor disabled"},
    {kSensorSpecific, 0x07, 0x09, "terminator presence detected"},
    {kSensorSpecific, 0x08, 0x00, "presence detected"},
    {kSensorSpecific, 0x08, 0x01, "power supply failure detected"},
    {kSensorSpecific, 0x08, 0x02, "predictive failure"},
    {kSensorSpecific, 0x08, 0x03, "power supply AC lost"},
    {kSensorSpecific, 0x09, 0x00, "power off / power down"},
    {kSensorSpecific, 0x09, 0x01, "power cycle"},
    {kSensorSpecific, 0x09, 0x02, "240VA power down"},
    {kSensorSpecific, 0x09, 0x03, "interlock power down"},
    {kSensorSpecific, 0x09, 0x04, "AC lost"},
    {kSensorSpecific, 0x09, 0x05, "soft power control failure"},
    {kSensorSpecific, 0x09, 0x06, "power unit failure detected"},
    {kSensorSpecific, 0x09, 0x07, "predictive failure"},
    {kSensorSpecific, 0x0C, 0x00, "correctable ECC"},
    {kSensorSpecific, 0x0C, 0x01, "uncorrectable ECC"},
    {kSensorSpecific, 0x0C, 0x02, "parity"},
    {kSensorSpecific, 0x0C, 0x03, "memory scrub failed"},
    {kSensorSpecific, 0x0C, 0x04, "memory device disabled"},
    {kSensorSpecific, 0x0F, 0x00, "system firmware error"},
    {kSensorSpecific, 0x0F, 0x01, "system firmware hang"},
    {kSensorSpecific, 0x0F, 0x02, "system firmware progress"},
    {kSensorSpecific, 0x12, 0x00, "system reconfigured"},
    {kSensorSpecific, 0x12, 0x01, "OEM system boot event"},
    {kSensorSpecific, 0x12, 0x02, "undetermined system hardware failure"},
    {kSensorSpecific, 0x13, 0x00, "front panel NMI"},
    {kSensorSpecific, 0x13, 0x01, "bus timeout"},
    {kSensorSpecific, 0x13, 0x02, "I/O channel check NMI"},
    {kSensorSpecific, 0x13, 0x03, "software NMI"},
    {kSensorSpecific, 0x13, 0x04, "PCI PERR"},
    {kSensorSpecific, 0x13, 0x05, "PCI SERR"},
    {kSensorSpecific, 0x14, 0x00, "power button pressed"},
    {kSensorSpecific, 0x14, 0x01, "sleep button pressed"},
    {kSensorSpecific, 0x14, 0x02, "reset button pressed"},
    {kSensorSpecific, 0x1D, 0x00, "initiated by power up"},
    {kSensorSpecific, 0x1D, 0x01, "initiated by hard reset"},
    {kSensorSpecific, 0x1D, 0x02, "initiated by warm reset"},
    {kSensorSpecific, 0x1D, 0x03, "user requested PXE boot"},
    {kSensorSpecific, 0x1D, 0x04, "automatic boot to diagnostic"},
    {kSensorSpecific, 0x1E, 0x00, "no bootable media"},
    {kSensorSpecific, 0x1E, 0x01, "non-bootable diskette left in drive"},
    {kSensorSpecific, 0x1E, 0x02, "PXE server not found"},
    {kSensorSpecific, 0x1E, 0x03, "invalid boot sector"},
    {kSensorSpecific, 0x1E, 0x04, "timeout waiting for a boot source"},
    {kSensorSpecific, 0x1F, 0x00, "A: boot completed"},
    {kSensorSpecific, 0x1F, 0x01, "C: boot completed"},
    {kSensorSpecific, 0x1F, 0x02, "PXE boot completed"},
    {kSensorSpecific, 0x1F, 0x03, "diagnostic boot completed"},
    {kSensorSpecific, 0x1F, 0x04, "CD-ROM boot completed"},
    {kSensorSpecific, 0x1F, 0x05, "ROM boot completed"},
    {kSensorSpecific, 0x1F, 0x06, "boot completed, device not specified"},
    {kSensorSpecific, 0x20, 0x00, "stop during OS load"},
    {kSensorSpecific, 0x20, 0x01, "run-time stop"},
};

// The values other than 0 are single bits, yet a severity is looked up as one code and not as a
// set: 0x03 gives nullptr, not "monitor" and "information" together.
constexpr VALUE_NAME kSeverities[] = {
    {0x00, "unspecified"},  {0x01, "monitor"},  {0x02, "information"},     {0x04, "OK"},
    {0x08, "non-critical"}, {0x10, "critical"}, {0x20, "non-recoverable"},
};

// Entries belong below 0xC0, since AsfSpecialCommandName returns "OEM" from there up without
// searching. Commands 0x01 to 0x05 are announced by bits 0 to 4 of byte 5 in kCapabilityBits, so
// the bit is one less than the code.
constexpr VALUE_NAME kSpecialCommands[] = {
    {0x00, "NOP"},
    {0x01, "force PXE boot"},
    {0x02, "force hard-drive boot"},
    {0x03, "force hard-drive safe-mode boot"},
    {0x04, "force diagnostic boot"},
    {0x05, "force CD/DVD boot"},
};

// Names one bit of a field that spans several bytes. The pair of Byte and Bit is the key that
// UniqueBits checks.
struct BIT_NAME {
  // Counted from the start of the field, not of the record or the table, because SetBits gets a
  // pointer to the field.
  UINT8 Byte;
  // Counted from the least significant bit, so bit 3 is mask 0x08. SetBits tries 0 to 7; a larger
  // number would never match.
  UINT8 Bit;
  const char *Name;
};

// The two boot option bytes; the RMCP capabilities' firmware bytes follow them.
constexpr BIT_NAME kBootOptionBits[] = {
    {0, 1, "lock power button"},
    {0, 2, "lock reset button"},
    {0, 5, "lock keyboard"},
    {0, 6, "lock sleep button"},
    {1, 3, "user password bypass"},
    {1, 4, "force progress events"},
    {1, 5, "firmware verbosity: quiet"},
    {1, 6, "firmware verbosity: verbose"},
    {1, 7, "configuration data reset"},
};

// Bytes 0-3 system firmware capabilities, 4-5 special commands, 6 commands.
constexpr BIT_NAME kCapabilityBits[] = {
    {0, 1, "firmware: lock power button"},
    {0, 2, "firmware: lock reset button"},
    {0, 5, "firmware: lock keyboard"},
    {0, 6, "firmware: lock sleep button"},
    {1, 3, "firmware: user password bypass"},
    {1, 4, "firmware: force progress events"},
    {1, 5, "firmware: firmware verbosity quiet"},
    {1, 6, "firmware: firmware verbosity verbose"},
    {1, 7, "firmware: configuration data reset"},
    {5, 0, "special command: force PXE boot"},
    {5, 1, "special command: force hard-drive boot"},
    {5, 2, "special command: force hard-drive safe-mode boot"},
    {5, 3, "special command: force diagnostic boot"},
    {5, 4, "special command: force CD/DVD boot"},
    {6, 4, "command: reset"},
    {6, 5, "command: power-up"},
    {6, 6, "command: power-down"},
    {6, 7, "command: power-cycle reset"},
};

// Compares each pair of entries once, at compile time. Find stops at its first match, so a second
// entry with the same value would be dead and its name would never appear.
template <UINTN N>
constexpr bool Unique(const VALUE_NAME (&List)[N]) {
  for (UINTN A = 0; A < N; ++A) {
    for (UINTN B = A + 1; B < N; ++B) {
      if (List[A].Value == List[B].Value) return false;
    }
  }
  return true;
}
static_assert(Unique(kSensorTypes) && Unique(kEventTypes) && Unique(kSeverities) &&
              Unique(kSpecialCommands));

// Counts, for each row, the rows that share all three parts of its key. A row always meets itself,
// so a unique key counts exactly 1; two rows for event type 0x6F, sensor type 0x07 and offset 0x00
// would count 2 and stop the build.
constexpr bool UniqueOffsets() {
  for (const OFFSET_NAME &A : kEventOffsets) {
    UINTN Seen = 0;
    for (const OFFSET_NAME &B : kEventOffsets) {
      // The comparison adds 0 or 1. All three parts have to agree, since offset 0x00 alone occurs
      // in many rows.
      Seen += A.EventType == B.EventType && A.SensorType == B.SensorType && A.Offset == B.Offset;
    }
    if (Seen != 1) return false;
  }
  return true;
}
static_assert(UniqueOffsets());

// The same pairwise check on byte and bit together. SetBits keeps the last match it sees, so a
// repeated pair would silently replace the earlier name.
template <UINTN N>
constexpr bool UniqueBits(const BIT_NAME (&List)[N]) {
  for (UINTN A = 0; A < N; ++A) {
    for (UINTN B = A + 1; B < N; ++B) {
      if (List[A].Byte == List[B].Byte && List[A].Bit == List[B].Bit) return false;
    }
  }
  return true;
}
static_assert(UniqueBits(kBootOptionBits) && UniqueBits(kCapabilityBits));

// Taking the list as a reference to an array keeps its length in the type, so the loop covers
// exactly the entries and no count can go stale when one is added.
template <UINTN N>
const char *Find(const VALUE_NAME (&List)[N], UINT8 Value) {
  for (const VALUE_NAME &Entry : List) {
    if (Entry.Value == Value) return Entry.Name;
  }
  return nullptr;
}

// Walks the field from byte 0 and from bit 0 upward, so the result follows the field and not the
// order of List. Boot option bytes 02 18 give "lock power button" for byte 0 bit 1, then "user
// password bypass" and "force progress events" for byte 1 bits 3 and 4. Bytes has to point at Size
// readable bytes; there is no other bound.
template <UINTN N>
std::vector<std::string> SetBits(const UINT8 *Bytes, UINTN Size, const BIT_NAME (&List)[N]) {
  std::vector<std::string> Names;
  for (UINTN Byte = 0; Byte < Size; ++Byte) {
    for (UINT8 Bit = 0; Bit < 8; ++Bit) {
      // Clear bits add nothing, so a field of zeros gives an empty vector.
      if ((Bytes[Byte] & (1u << Bit)) == 0) continue;
      const char *Name = nullptr;
      for (const BIT_NAME &Entry : List) {
        if (Entry.Byte == Byte && Entry.Bit == Bit) Name = Entry.Name;
      }
      // A set bit without a name is still reported by position, so unexpected bits stay visible:
      // boot option byte 0 with bit 0 set adds "byte 0 bit 0". Leaving it out would make the field
      // look emptier than it is.
      Names.push_back(Name != nullptr
                          ? std::string(Name)
                          : "byte " + std::to_string(Byte) + " bit " + std::to_string(Bit));
    }
  }
  return Names;
}

}  // namespace

// The list runs from 0x01 to 0x24 without gaps, so 0x00 and everything above 0x24 give nullptr.
// Unlike event types, no range is answered as "OEM".
const char *AsfSensorTypeName(UINT8 SensorType) { return Find(kSensorTypes, SensorType); }

// Sixteen codes share the name "OEM", so the range is tested here instead of being listed. Both
// ends belong to it; 0x6F lies just below and is found in the list as "sensor-specific".
const char *AsfEventTypeName(UINT8 EventType) {
  if (EventType >= 0x70 && EventType <= 0x7F) return "OEM";
  return Find(kEventTypes, EventType);
}

// For a generic event type the sensor type is replaced by 0, the value those rows hold. Sensor
// 0x01 with event type 0x03 and offset 0x01 therefore finds "state asserted", whatever the sensor
// is, while sensor 0x07 with event type 0x6F and offset 0x01 finds "thermal trip". Without the
// replacement, generic events would match only when the sensor type happened to be 0.
const char *AsfEventOffsetName(UINT8 SensorType, UINT8 EventType, UINT8 Offset) {
  const UINT8 Sensor = EventType == kSensorSpecific ? SensorType : 0;
  for (const OFFSET_NAME &Entry : kEventOffsets) {
    if (Entry.EventType == EventType && Entry.SensorType == Sensor && Entry.Offset == Offset)
      return Entry.Name;
  }
  return nullptr;
}

const char *AsfEventSeverityName(UINT8 Severity) { return Find(kSeverities, Severity); }

// Codes 0xC0 to 0xFF are "OEM"; the gap from 0x06 to 0xBF gives nullptr.
const char *AsfSpecialCommandName(UINT8 Command) {
  if (Command >= 0xC0) return "OEM";
  return Find(kSpecialCommands, Command);
}

// No length is passed, so the caller makes sure that kAsfRmcpCapabilitiesSize bytes can be read at
// Capabilities, for instance that the record was not cut short inside the field.
std::vector<std::string> AsfRmcpCapabilityNames(const UINT8 *Capabilities) {
  return SetBits(Capabilities, kAsfRmcpCapabilitiesSize, kCapabilityBits);
}

// Reads kAsfRmcpPairSize bytes at BootOptions, under the same condition. Byte 0 is the one stored
// first in the table, so the field is passed as raw bytes and not as a 16-bit number.
std::vector<std::string> AsfBootOptionNames(const UINT8 *BootOptions) {
  return SetBits(BootOptions, kAsfRmcpPairSize, kBootOptionBits);
}
