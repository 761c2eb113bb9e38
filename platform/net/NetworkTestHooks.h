#pragma once
// NetworkTestHooks: ways into a NetworkSystem that only tests and fuzz targets take. They make
// connections and clients that have no transport behind them and feed packets as if they had
// arrived, so the receiving code runs on exact bytes without sockets. The game never uses them.
#include <cstddef>
#include <cstdint>

namespace vk {

class NetworkConnection;
class NetworkSystem;

class NetworkTestHooks {
 public:
  // A welcomed remote connection on a running server, without a transport.
  static NetworkConnection& AddTestConnection(NetworkSystem& net);
  // Makes `net` a connected remote client without a transport (false when it already runs as a
  // server or client); InjectClientPacket then feeds packets as if the server sent them.
  static bool StartTestClient(NetworkSystem& net);
  // Feeds a packet as if it arrived from remote connection `connectionId` on the server side.
  static void InjectServerPacket(NetworkSystem& net, int connectionId, uint8_t channel, const uint8_t* data,
                                 size_t size);
  static void InjectClientPacket(NetworkSystem& net, uint8_t channel, const uint8_t* data, size_t size);
};

}  // namespace vk
