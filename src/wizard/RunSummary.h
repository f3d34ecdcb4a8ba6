#pragma once

// The Summary page's text: where the rows come from and go, the tables, the load type and, for a
// folder of DBF files, the format and code page of the tables the run writes.

#include <QString>

class TConvertSession;
class TDBLogonOption;

// destLogon: the logged-on destination's settings (none: no format lines).
QString DescribeRun(const TConvertSession& session, const TDBLogonOption* destLogon);
