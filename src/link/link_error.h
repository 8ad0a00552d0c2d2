#pragma once
// Why a link failed, in the operator's words. The system's own message is
// kept beside them (in brackets) for whoever has to look further, but the
// words say what happened and, where there is one, what to do.

#include <QString>

namespace qn {

class Link;

enum class LinkCause {
    kNone,
    kNoDevice,      // the port's device does not exist
    kPermission,    // the device is there and this user may not open it
    kBusy,          // another program holds the port
    kNotSerial,     // a device or file that is no serial port
    kGone,          // an open port's device went away
    kNoAddress,     // no gateway address or port given
    kHostNotFound,  // the address names no host
    kRefused,       // nothing listens at the gateway's port
    kUnreachable,   // no route to the gateway
    kTimeout,       // no answer within the connect's time
    kClosedByPeer,  // the gateway ended an open connection
    kOther,
};

// The cause in words: "连接被拒绝", "权限不足：请把用户加入 dialout 组后重新登录", ...
QString LinkCauseText(LinkCause cause);

// An open or connect that failed: "无法打开串口 /dev/ttyS0：权限不足：…（Permission
// denied）", "无法连接网关 127.0.0.1:2000：连接被拒绝（Connection refused）".
QString OpenFailureText(const Link& link);

// An open link that ended by itself: "串口 /dev/ttyUSB0 已断开：设备已断开（…）".
QString DropText(const Link& link);

}  // namespace qn
