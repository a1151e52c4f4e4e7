/*
 * Chooses the opener by the port name: names that namesTcpEndpoint accepts open as TCP once
 * parsed, and a parse failure fills `error` and yields nullptr; any other name opens as a serial
 * port.
 */
#include "IndicatorPort.h"

#include "TcpPort.h"

namespace vesk {

std::unique_ptr<SerialPort> openIndicatorPort(const SerialSettings& settings, std::string& error) {
    if (!namesTcpEndpoint(settings.portName)) {
        return openSerialPort(settings, error);
    }
    std::string problem;
    const auto endpoint = parseTcpEndpoint(settings.portName, problem);
    if (!endpoint) {
        error =
            "串口服务器地址" + settings.portName + "无效：" + problem + "，应写作tcp://主机:端口";
        return nullptr;
    }
    return openTcpPort(*endpoint, error);
}

}  // namespace vesk
