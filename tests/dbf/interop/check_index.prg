// Opens a table with its index files as an xBase program does and checks them, or changes the
// table as another program would. Compiled with Harbour's hbmk2 by the tests.
//
//   check_index CDX|NTX check  table.dbf [index.ntx ...]
//   check_index CDX|NTX change table.dbf appended [index.ntx ...]
//   check_index CDX|NTX addtag table.dbf tag expression [DESCENDING | FOR:condition]
//   (NTX: tag is the index file's path)
//
// check walks every tag in its order (keys in order, each record once, each key the record's own
// expression gives), seeks every record's key and reads every memo; it prints a JSON object with
// the tags, the counts and the faults it found. change edits every 7th record (NAME, CODE, BORN,
// NOTES), deletes every 11th from the 3rd and appends rows with the next IDs.

REQUEST DBFCDX, DBFNTX, DBFFPT, DBFDBT
// Functions tag expressions call through macros only.
REQUEST UPPER, LOWER, DTOS, STR, LEFT, RIGHT, SUBSTR, ALLTRIM, TRIM, RTRIM, LTRIM, PADL, PADR, VAL, DELETED

#define MAX_MESSAGES 20

STATIC s_nFaults := 0
STATIC s_aMessages := {}

PROCEDURE Main( cDriver, cMode, cTable, ... )
   LOCAL aRest := hb_AParams()
   LOCAL nFirstIndex := 4, nAppend := 0, i

   IF Empty( cTable )
      OutErr( "usage: check_index CDX|NTX check|change table.dbf [appended] [index.ntx ...]" + hb_eol() )
      ErrorLevel( 2 )
      RETURN
   ENDIF
   IF cMode == "change"
      nAppend := Val( aRest[ 4 ] )
      nFirstIndex := 5
   ELSEIF cMode == "addtag"
      nFirstIndex := Len( aRest ) + 1
   ENDIF
   Set( _SET_EXACT, .T. )
   Set( _SET_DELETED, .F. )
   Set( _SET_DATEFORMAT, "yyyy-mm-dd" )
   rddSetDefault( iif( Upper( cDriver ) == "NTX", "DBFNTX", "DBFCDX" ) )
   BEGIN SEQUENCE WITH {| e | Break( e ) }
      USE ( cTable ) EXCLUSIVE NEW
      FOR i := nFirstIndex TO Len( aRest )
         ordListAdd( aRest[ i ] )
      NEXT
   RECOVER USING oError
      OutStd( hb_jsonEncode( { "error" => "cannot open: " + ErrorText( oError ) } ) + hb_eol() )
      RETURN
   END SEQUENCE
   IF cMode == "addtag"
      AddTag( Upper( cDriver ) == "NTX", aRest[ 4 ], aRest[ 5 ], iif( Len( aRest ) >= 6, aRest[ 6 ], "" ) )
      dbCloseAll()
      OutStd( hb_jsonEncode( { "changed" => .T. } ) + hb_eol() )
   ELSEIF cMode == "change"
      Change( nAppend )
      dbCommitAll()
      dbCloseAll()
      OutStd( hb_jsonEncode( { "changed" => .T. } ) + hb_eol() )
   ELSE
      OutStd( hb_jsonEncode( Check() ) + hb_eol() )
      dbCloseAll()
   ENDIF
   RETURN

STATIC FUNCTION ErrorText( oError )
   IF ValType( oError ) == "O"
      RETURN oError:description + " " + oError:operation + " " + hb_ntos( oError:osCode ) + " " + oError:filename
   ENDIF
   RETURN hb_ValToExp( oError )

STATIC PROCEDURE Fault( cText )
   s_nFaults++
   IF Len( s_aMessages ) < MAX_MESSAGES
      AAdd( s_aMessages, cText )
   ENDIF
   RETURN

STATIC FUNCTION KeyText( xKey )
   RETURN hb_ValToExp( xKey )

// The key of the current record as the tag's expression gives it; NIL when the FOR condition
// leaves it out.
STATIC FUNCTION RecordKey( cExpr, cFor )
   IF ! Empty( cFor ) .AND. ! &( cFor )
      RETURN NIL
   ENDIF
   RETURN &( cExpr )

STATIC FUNCTION Check()
   LOCAL nRecords := LastRec(), aTags := {}, nTag, r, nDeleted := 0, nMemos := 0, nMemoChars := 0, i
   LOCAL oError

   BEGIN SEQUENCE WITH {| e | Break( e ) }
      FOR nTag := 1 TO ordCount()
         AAdd( aTags, CheckTag( nTag, nRecords ) )
      NEXT
      ordSetFocus( 0 )
      FOR r := 1 TO nRecords
         dbGoto( r )
         IF Deleted()
            nDeleted++
         ENDIF
         FOR i := 1 TO FCount()
            IF Left( FieldType( i ), 1 ) == "M"
               IF ! ValType( FieldGet( i ) ) $ "CM"
                  Fault( "record " + hb_ntos( r ) + ": the memo " + FieldName( i ) + " cannot be read" )
               ELSEIF ! Empty( FieldGet( i ) )
                  nMemos++
                  nMemoChars += Len( FieldGet( i ) )
               ENDIF
            ENDIF
         NEXT
      NEXT
   RECOVER USING oError
      Fault( "stopped: " + ErrorText( oError ) )
   END SEQUENCE
   RETURN { "records" => nRecords, "deleted" => nDeleted, "memos" => nMemos, "memo_chars" => nMemoChars, ;
            "tags" => aTags, "faults" => s_nFaults, "messages" => s_aMessages }

STATIC FUNCTION CheckTag( nTag, nRecords )
   LOCAL cName, cExpr, cFor, lDescending, lUnique, aSeen := Array( nRecords ), aKeys := Array( nRecords )
   LOCAL nKeys := 0, xKey, xPrevious, lFirst := .T., r, xOwn, lFound, nWalked := 0

   ordSetFocus( nTag )
   cName := ordName( nTag )
   cExpr := ordKey( nTag )
   cFor := ordFor( nTag )
   lDescending := ordDescend()
   lUnique := ordIsUnique()
   AFill( aSeen, 0 )
   dbGoTop()
   DO WHILE ! Eof() .AND. nWalked <= nRecords
      nWalked++
      r := RecNo()
      xKey := ordKeyVal()
      IF ! lFirst .AND. iif( lDescending, xKey > xPrevious, xKey < xPrevious )
         Fault( cName + ": the key " + KeyText( xKey ) + " of record " + hb_ntos( r ) + " comes after " + KeyText( xPrevious ) )
      ENDIF
      IF r >= 1 .AND. r <= nRecords
         aSeen[ r ]++
         aKeys[ r ] := xKey
      ENDIF
      xPrevious := xKey
      lFirst := .F.
      nKeys++
      dbSkip()
   ENDDO
   IF nWalked > nRecords
      Fault( cName + ": the walk goes on beyond the " + hb_ntos( nRecords ) + " records (a loop)" )
   ENDIF
   FOR r := 1 TO nRecords
      dbGoto( r )
      xOwn := RecordKey( cExpr, cFor )
      IF xOwn == NIL
         IF aSeen[ r ] != 0
            Fault( cName + ": record " + hb_ntos( r ) + " is in the tag, but its FOR condition leaves it out" )
         ENDIF
         LOOP
      ENDIF
      IF aSeen[ r ] != 1
         Fault( cName + ": record " + hb_ntos( r ) + " appears " + hb_ntos( aSeen[ r ] ) + " times" )
         LOOP
      ENDIF
      IF ! ( aKeys[ r ] == xOwn )
         Fault( cName + ": record " + hb_ntos( r ) + " is under the key " + KeyText( aKeys[ r ] ) + ", its own is " + KeyText( xOwn ) )
      ENDIF
      // Seeks the record's key and looks among the records under it for this one.
      lFound := dbSeek( xOwn )
      IF ! lFound
         Fault( cName + ": seeking " + KeyText( xOwn ) + " of record " + hb_ntos( r ) + " finds nothing" )
         LOOP
      ENDIF
      DO WHILE ! Eof() .AND. RecNo() != r .AND. ordKeyVal() == xOwn
         dbSkip()
      ENDDO
      IF RecNo() != r
         Fault( cName + ": seeking " + KeyText( xOwn ) + " does not lead to record " + hb_ntos( r ) )
      ENDIF
   NEXT
   RETURN { "name" => cName, "expression" => cExpr, "for" => cFor, "descending" => lDescending, ;
            "unique" => lUnique, "keys" => nKeys }

STATIC PROCEDURE Put( cField, xValue )
   LOCAL nPos := FieldPos( cField )
   IF nPos > 0
      FieldPut( nPos, xValue )
   ENDIF
   RETURN

STATIC PROCEDURE Change( nAppend )
   LOCAL nRecords := LastRec(), nMax := 0, r, i, nId := FieldPos( "ID" )

   ordSetFocus( 0 )
   FOR r := 1 TO nRecords
      dbGoto( r )
      IF nId > 0
         nMax := Max( nMax, FieldGet( nId ) )
      ENDIF
   NEXT
   FOR r := 1 TO nRecords STEP 7
      dbGoto( r )
      Put( "NAME", "harbour " + hb_ntos( r ) )
      Put( "CODE", "H" + StrZero( r, 5 ) )
      IF FieldPos( "BORN" ) > 0
         Put( "BORN", FieldGet( FieldPos( "BORN" ) ) + 1 )
      ENDIF
      Put( "NOTES", "changed by harbour " + Replicate( "x", r % 300 ) )
   NEXT
   FOR r := 3 TO nRecords STEP 11
      dbGoto( r )
      dbDelete()
   NEXT
   FOR i := 1 TO nAppend
      dbAppend()
      Put( "ID", nMax + i )
      Put( "CODE", "A" + StrZero( i, 5 ) )
      Put( "NAME", "appended " + hb_ntos( i ) )
      Put( "BORN", hb_SToD( "20200101" ) + i )
      Put( "NOTES", Replicate( "memo ", i % 60 + 1 ) )
   NEXT
   RETURN

// A tag of the production index (NTX: an index file) made as an xBase program makes it.
STATIC PROCEDURE AddTag( lNtx, cTag, cExpr, cOption )
   LOCAL cFor := iif( Upper( Left( cOption, 4 ) ) == "FOR:", SubStr( cOption, 5 ), "" )
   LOCAL lDescending := Upper( cOption ) == "DESCENDING"
   IF lNtx
      IF Empty( cFor )
         INDEX ON &cExpr TO ( cTag )
      ELSE
         INDEX ON &cExpr TO ( cTag ) FOR &cFor
      ENDIF
   ELSEIF ! Empty( cFor )
      INDEX ON &cExpr TAG ( cTag ) FOR &cFor
   ELSEIF lDescending
      INDEX ON &cExpr TAG ( cTag ) DESCENDING
   ELSE
      INDEX ON &cExpr TAG ( cTag )
   ENDIF
   RETURN
