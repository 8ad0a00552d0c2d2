/*
 * Builds the sentences that tell the operator why a link did not open or went away. The cause
 * becomes fixed words, the system's message follows in brackets where it adds something, and the
 * link's name goes in front. Both sentences read the cause and message the link holds at that
 * moment, so they have to be built before a later failure or a cleared error replaces them.
 */
#include "link/link_error.h"

#include <QCoreApplication>

#include "link/link.h"

namespace qn {
namespace {

// The system's message after the words, unless there is none.
QString WithDetail(const QString& words, const QString& detail) {
    // The toolkit's own translation may say the same ("连接被拒绝").
    if (detail.isEmpty() || detail == words) return words;
    // Both texts go in with one arg call: chained calls would take a "%1" inside the first text
    // for a placeholder.
    return QCoreApplication::translate("qn::LinkError", "%1（%2）").arg(words, detail);
}

}  // namespace

QString LinkCauseText(LinkCause cause) {
    // Without a default label, a compiler can warn when a new cause has no words; kOther and
    // values outside the enum reach the general text at the end.
    switch (cause) {
        case LinkCause::kNone:
            return QString();
        case LinkCause::kNoDevice:
            return QCoreApplication::translate("qn::LinkError", "设备不存在");
        case LinkCause::kPermission:
            return QCoreApplication::translate("qn::LinkError",
                                               "权限不足：请把用户加入 dialout 组后重新登录");
        case LinkCause::kBusy:
            return QCoreApplication::translate("qn::LinkError", "端口被占用");
        case LinkCause::kNotSerial:
            return QCoreApplication::translate("qn::LinkError", "不是串口设备");
        case LinkCause::kGone:
            return QCoreApplication::translate("qn::LinkError", "设备已断开");
        case LinkCause::kNoAddress:
            return QCoreApplication::translate("qn::LinkError", "没有网关地址或端口");
        case LinkCause::kHostNotFound:
            return QCoreApplication::translate("qn::LinkError", "找不到主机");
        case LinkCause::kRefused:
            return QCoreApplication::translate("qn::LinkError", "连接被拒绝");
        case LinkCause::kUnreachable:
            return QCoreApplication::translate("qn::LinkError", "网络不可达");
        case LinkCause::kTimeout:
            return QCoreApplication::translate("qn::LinkError", "超时");
        case LinkCause::kClosedByPeer:
            return QCoreApplication::translate("qn::LinkError", "网关关闭了连接");
        case LinkCause::kOther:
            break;
    }
    return QCoreApplication::translate("qn::LinkError", "系统报告错误");
}

QString OpenFailureText(const Link& link) {
    const QString words = WithDetail(LinkCauseText(link.cause()), link.errorString());
    if (link.connects())
        return QCoreApplication::translate("qn::LinkError", "无法连接%1：%2")
            .arg(link.name(), words);
    return QCoreApplication::translate("qn::LinkError", "无法打开%1：%2").arg(link.name(), words);
}

QString DropText(const Link& link) {
    // Without a cause there is nothing to put after the colon, so the sentence ends at the name.
    if (link.cause() == LinkCause::kNone)
        return QCoreApplication::translate("qn::LinkError", "%1 已断开").arg(link.name());
    return QCoreApplication::translate("qn::LinkError", "%1 已断开：%2")
        .arg(link.name(), WithDetail(LinkCauseText(link.cause()), link.errorString()));
}

}  // namespace qn
