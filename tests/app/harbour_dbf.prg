// A FoxPro table (DBFCDX, memo file .fpt) written by Harbour in code page 850, which Harbour marks
// 0 in the language-driver byte: a record with a memo of two lines, one of blanks, one deleted.
// The texts are put together from character codes, so this file's own encoding does not matter.
// Then a Visual FoxPro table with nullable fields: a record whose fields are NULL (their flags set),
// one whose text is empty and whose number is 0 (flags clear). Then a Visual FoxPro table whose
// character and memo fields are flagged binary.
#include "dbinfo.ch"
REQUEST DBFCDX, HB_CODEPAGE_DE850
PROCEDURE Main( cFolder )
   LOCAL aStruct := { { "ID", "N", 6, 0 }, { "NAME", "C", 20, 0 }, { "BORN", "D", 8, 0 }, ;
                      { "PAID", "N", 10, 2 }, { "OK", "L", 1, 0 }, { "NOTE", "M", 10, 0 } }
   hb_cdpSelect( "DE850" )
   dbCreate( cFolder + "/hb.dbf", aStruct, "DBFCDX", .T., "HB", , "DE850" )
   HB->( dbAppend() )
   // "Müßig", "Größe" in code page 850
   HB->ID := 1 ; HB->NAME := "M" + Chr( 129 ) + Chr( 225 ) + "ig" ; HB->BORN := hb_SToD( "19700102" )
   HB->PAID := 12.5 ; HB->OK := .T. ; HB->NOTE := "Gr" + Chr( 148 ) + Chr( 225 ) + "e" + Chr( 13 ) + Chr( 10 ) + "zwei"
   HB->( dbAppend() )
   HB->ID := 2
   HB->( dbAppend() )
   HB->ID := 3 ; HB->NAME := "weg" ; HB->NOTE := "weg"
   HB->( dbDelete() )
   HB->( dbAppend() )
   // "Äpfel"
   HB->ID := 4 ; HB->NAME := Chr( 142 ) + "pfel" ; HB->BORN := hb_SToD( "20000229" ) ; HB->PAID := -0.25
   HB->OK := .F.
   HB->( dbCloseArea() )

   rddInfo( RDDI_TABLETYPE, DB_DBF_VFP, "DBFCDX" )
   dbCreate( cFolder + "/hn.dbf", { { "ID", "I", 4, 0 }, { "NAME", "C:N", 20, 0 }, { "BORN", "D:N", 8, 0 }, ;
      { "PAID", "N:N", 10, 2 }, { "NOTE", "M:N", 4, 0 } }, "DBFCDX", .T., "HN" )
   HN->( dbAppend() )
   // No memo here: Harbour leaves a memo's null flag set when it stores a value.
   HN->ID := 1 ; HN->NAME := "x" ; HN->BORN := hb_SToD( "19700102" ) ; HN->PAID := 1.5
   HN->( dbAppend() )
   HN->ID := 2
   HN->( dbAppend() )
   HN->ID := 3 ; HN->NAME := "" ; HN->PAID := 0
   HN->( dbCloseArea() )

   // Fields flagged binary (NOCPTRANS): bytes no code page applies to, a NUL and high bytes among them.
   dbCreate( cFolder + "/hx.dbf", { { "ID", "I", 4, 0 }, { "CB", "C:B", 4, 0 }, { "MB", "M:B", 4, 0 } }, ;
      "DBFCDX", .T., "HX" )
   HX->( dbAppend() )
   HX->ID := 1 ; HX->CB := Chr( 0 ) + Chr( 255 ) + Chr( 148 ) + "a" ; HX->MB := Chr( 129 ) + Chr( 0 ) + Chr( 225 ) + "z"
   HX->( dbCloseArea() )
   RETURN
