// Writes the seed corpora of the network reply fuzzers: Ether Dream responses, statuses and
// broadcasts, and IDN-Hello scan replies and service maps, each as our encoders write them.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "output/etherdream/EtherdreamProtocol.h"
#include "output/idn/IdnProtocol.h"
#include "platform/FileIo.h"

namespace fs = std::filesystem;

namespace {

// Takes any range of bytes, so the encoders' results and the plain std::array below share one
// path; the bytes are copied into the vector that is written.
template <typename Bytes>
void Write(const fs::path& path, const Bytes& bytes)
{
    WriteFileAtomically(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: MakeNetdacsSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path ed = root / "etherdream_reply";
    const fs::path idn = root / "idn_hello_reply";
    fs::create_directories(ed);
    fs::create_directories(idn);

    EtherdreamResponse response;
    response.code = 'a';
    response.command = 'd';
    response.status.playbackState = EtherdreamPlayback::Playing;
    response.status.bufferFullness = 1600;
    response.status.pointRate = 30000;
    response.status.pointCount = 123456;
    Write(ed / "ack_data.bin", EncodeEtherdreamResponse(response));
    // The same response is reused: only the code, the command and the playback state change, while
    // the fullness of 1600, the rate and the point count carry over from the acknowledgement.
    response.code = 'I';
    response.command = 'b';
    response.status.playbackState = EtherdreamPlayback::Idle;
    Write(ed / "nak_begin.bin", EncodeEtherdreamResponse(response));
    // This encoder fills a buffer of the caller's, which must have exactly the status size. It
    // holds the status of the refused begin, so it is Idle.
    std::array<uint8_t, kEtherdreamStatusSize> status{};
    EncodeEtherdreamStatus(response.status, status);
    Write(ed / "status.bin", status);
    EtherdreamBroadcast broadcast;
    broadcast.mac = {0, 4, 0xA3, 1, 2, 3};
    broadcast.softwareRevision = 2;
    broadcast.bufferCapacity = 1799;
    broadcast.maxPointRate = 100000;
    Write(ed / "broadcast.bin", EncodeEtherdreamBroadcast(broadcast));

    IdnScanReply scan;
    scan.sequence = 1;
    scan.protocolVersion = 0x10;
    // Seven bytes, within the 1 to 15 that the reply target demands of a parsed unit id.
    scan.unitId = {0x01, 0x00, 0x04, 0xA3, 0x11, 0x22, 0x33};
    scan.hostName = "Projector";
    Write(idn / "scan_reply.bin", EncodeIdnScanReply(scan));
    IdnServiceMap map;
    map.sequence = 2;
    map.relays = {{0, 0, 0, 1, "Relay"}};
    // The second service has an empty name, so the report is also made for a service without one.
    map.services = {{1, 0x80, 0, 0, "Laser"}, {2, 0x80, 0, 1, ""}};
    Write(idn / "service_map.bin", EncodeIdnServiceMap(map));
    return 0;
}
