<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A third language as a user would add it: one file, no code. Only the
     help's words, which is all the test looks at. -->
<TS version="2.1" language="de_DE" sourcelanguage="zh_CN">
<context>
    <name>qn::CommandLine</name>
    <message>
        <source>显示这份帮助。</source>
        <translation>Zeigt diese Hilfe an.</translation>
    </message>
</context>
</TS>
