#pragma once

// The four registration modules that enter each database kind's classes into the class registry,
// run once at start-up in this order.
void MysqlDBClassInit();
void MysqlConvertClassInit();
void DBFDBClassInit();
void DBFConvertClassInit();
