<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Tmainfrm</name>
    <message>
        <source>设置文件：%1</source>
        <translation>Settings file: %1</translation>
    </message>
    <message>
        <source>电流记录文件：%1</source>
        <translation>Current log file: %1</translation>
    </message>
</context>
<context>
    <name>qn::CommandLine</name>
    <message>
        <source>界面语言：zh 中文，en 英文（不给时按系统的语言）</source>
        <translation>Language of the window: zh Chinese, en English (without it, the system&apos;s language).</translation>
    </message>
    <message>
        <source>启南旋变电机管理：经串口转CAN或网络网关调试和运行最多四张永磁同步电机驱动卡。</source>
        <translation>QN Resolver Motor Manager: commissions and runs up to four PMSM drive cards over a serial-to-CAN port or a network gateway.</translation>
    </message>
    <message>
        <source>用 %1 --help 查看可用的选项。</source>
        <translation>Run %1 --help to see the options.</translation>
    </message>
    <message>
        <source>没有这种语言：“%1”（--lang 只取 zh 或 en）</source>
        <translation>No such language: &quot;%1&quot; (--lang takes zh or en)</translation>
    </message>
    <message>
        <source>多余的参数：%1</source>
        <translation>Unexpected arguments: %1</translation>
    </message>
    <message>
        <source>显示这份帮助。</source>
        <translation>Displays this help.</translation>
    </message>
</context>
<context>
    <name>qn::Prompter</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
</TS>
