// Client addresses and the networks of a policy's `sources`: IPv4 and IPv6
// addresses and CIDR networks. An IPv4 address written as IPv6
// ("::ffff:10.1.2.3", as a dual-stack socket reports it) is the IPv4 address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ClientAddress {
    bool v6 = false;
    uint8_t bytes[16] = {}; // IPv4: the first four
};

struct AddressNetwork {
    ClientAddress base; // the bits past the prefix are zero
    int prefix = 0;     // 0 to 32 (IPv4) or 128 (IPv6)
    bool Contains(const ClientAddress &address) const;
    // Whether every address of `inner` is in this network.
    bool Covers(const AddressNetwork &inner) const;
};

// A bare address, dotted IPv4 (four decimal parts) or IPv6.
bool ParseClientAddress(std::string_view text, ClientAddress &out);

// "10.1.0.0/16", "192.168.7.12", "2001:db8:7::/48". Bits set past the prefix
// are an error (a mistyped network is not silently widened).
bool ParseAddressNetwork(std::string_view text, AddressNetwork &out, std::string &error);
