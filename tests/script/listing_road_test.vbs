' A scripting client's main road: open a listing through the root object, read the document's
' facts, walk to its top node and draw it, save the document as a listing again and close it.
' Run by the in-process host of tests/script_host, not by cscript: a script in a process of
' its own has no device context to draw into. The host gives it one named item, Host:
'   Host.Echo text   a line of the host's log     Host.DC      the device context, as a long
'   Host.Folder      a scratch folder             Host.Source  the listing to open
' The host writes the listing (a plan container holding the long block "Walls", shifted by
' (10, 20), with a line and a rectangle) and checks what the drawing and the save wrote.
Option Explicit

Const POST_MULTIPLY = 0, RECT_DEST = 0, STORAGE_STREAM = 1, SCHEME_FILE = 1, PROTECTED = 2

Dim failures, checks : failures = 0 : checks = 0
Sub Check(ok, what)
  checks = checks + 1
  If Not ok Then
    Host.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Dim fso, root, doc, other, plan, walls, drawInfo, descriptor, source, target, stream, text, q, number, typeWord, value
Set fso = CreateObject("Scripting.FileSystemObject")
q = Chr(34)
source = Host.Source
target = Host.Folder & "\saved.listing"

Set root = CreateObject("Morvelane.KqPelk")
Set doc = root.OpenDocument(source)
Check Not (doc Is Nothing), "the listing opens"
Check doc.GetAttribute("ObjectType") = "KqDocument", "the root object hands out a document"

' The facts of the file it came from, protected.
Check doc.GetAttribute("FilterName") = "KqListingFilter", "the listing filter loaded it"
Check doc.GetAttribute("FileName") = source, "the document names its file"
Check doc.GetAttribute("URL") = source, "and its URL is the same name"
Check doc.GetAttribute("Size") = fso.GetFile(source).Size, "the document records the file's size"
Check doc.GetAttribute("FileSize_High") = 0, "a small file's size has no high half"
Check doc.GetAttribute("StorageType") = STORAGE_STREAM, "a plain file is read as a stream"
Check doc.GetAttribute("StorageScheme") = SCHEME_FILE, "by a file name"
value = doc.GetAttribute("FileName", typeWord)
Check typeWord = PROTECTED, "the facts are protected"
On Error Resume Next
doc.RemoveAttribute "FileName"
number = Err.Number
Err.Clear
On Error GoTo 0
Check number <> 0, "a fact cannot be removed"

' The tree the filter built.
Check doc.ChildCount = 1, "the document holds the plan"
Set plan = doc.GetChild("Plan")
Check plan.GetAttribute("ObjectType") = "KqContainer", "the top node is a container"
Check plan.ChildCount = 1, "the plan holds its block"
Set walls = plan.GetChild("Walls")
Check walls.GetAttribute("EntityCount") = 2, "the block holds the line and the rectangle"
Check walls.GetAttribute("CropMinX") = 0 And walls.GetAttribute("CropMinY") = 0 And _
      walls.GetAttribute("CropMaxX") = 100 And walls.GetAttribute("CropMaxY") = 50, _
      "the block's extents are its records'"

' The top node draws into the host's device context, twice as large.
Set drawInfo = CreateObject("Morvelane.KqDescriptor")
drawInfo.PutAttribute "HDC", Host.DC
drawInfo.SetClipRect RECT_DEST, Array(0, 0, 400, 300)
drawInfo.Scale POST_MULTIPLY, 2, 2, 1
On Error Resume Next
plan.Draw drawInfo
number = Err.Number
Err.Clear
On Error GoTo 0
Check number = 0, "the plan draws"
' Wine: cscript's WScript.ConnectObject fails with error 445, so a script has no DrawProgress listener.

' The document saved as a listing again.
Set descriptor = CreateObject("Morvelane.KqDescriptor")
descriptor.PutAttribute "SaveFormat", "Listing"
root.SaveDocument target, doc, descriptor
Check fso.FileExists(target), "the save writes the target"
Set stream = fso.OpenTextFile(target)
text = stream.ReadAll
stream.Close
Check InStr(text, "PutAttribute ") = 1, "the document's own facts come first"
Check InStr(text, vbLf & "PutAttribute " & q & "FilterName" & q & " 8 " & q & "KqListingFilter" & q & vbLf) > 0, _
      "the saved document names its filter"
Check InStr(text, vbLf & "CreateChildSink 1102 8 " & q & "Plan" & q & vbLf) > 0, "the plan is listed under the document"
Check InStr(text, vbLf & "  CreateChildSink 1203 8 " & q & "Walls" & q & vbLf) > 0, "the block is listed under the plan"
Check InStr(text, vbLf & "    AppendLine 0 0 100 50" & vbLf & "    AppendRectangle 10 10 90 40 0" & vbLf & _
                  "    Finish" & vbLf & "  EndNode" & vbLf & "EndNode" & vbLf) > 0, _
      "the block's records are listed in order"
Check Right(text, 8) = "EndNode" & vbLf, "the listing ends with the plan"

' A second load while the first filter is kept is refused, and the tree stays as it was.
On Error Resume Next
doc.LoadDocument source, root.GetChild("Filters")
number = Err.Number
Err.Clear
On Error GoTo 0
Check number <> 0, "a second load is refused"
Check doc.ChildCount = 1, "the refused load adds nothing"
Check doc.GetAttribute("FilterName") = "KqListingFilter", "the refused load keeps the facts"

' Close lets the filter go, twice as well as once; the tree and the facts stay.
On Error Resume Next
Set value = doc.GetAttribute("Filter")
number = Err.Number
Err.Clear
On Error GoTo 0
Check number = 0 And VarType(value) = vbDataObject, "the open document keeps its filter"
Set value = Nothing
On Error Resume Next
doc.Close
number = Err.Number
doc.Close
number = number + Err.Number
Err.Clear
On Error GoTo 0
Check number = 0, "the document closes twice"
On Error Resume Next
Set value = doc.GetAttribute("Filter")
number = Err.Number
Err.Clear
On Error GoTo 0
Check number <> 0, "the closed document keeps no filter"
Check doc.ChildCount = 1, "the closed document keeps its tree"
Check doc.GetAttribute("FileName") = source, "the closed document keeps its facts"

' A document of the script's own loads the same listing through the root's filters.
Set other = CreateObject("Morvelane.KqDocument")
other.LoadDocument source, root.GetChild("Filters")
Check other.GetAttribute("FilterName") = "KqListingFilter" And other.ChildCount = 1, "a new document loads the listing"
other.Close
Set other = Nothing

' A draw descriptor without a device context is refused.
drawInfo.RemoveAttribute "HDC"
On Error Resume Next
plan.Draw drawInfo
number = Err.Number
Err.Clear
On Error GoTo 0
Check number <> 0, "drawing without a device context is refused"

Set walls = Nothing
Set plan = Nothing
Set doc = Nothing
Set descriptor = Nothing
Set drawInfo = Nothing
Set stream = Nothing
Set root = Nothing
Set fso = Nothing

If failures = 0 Then
  Host.Echo checks & " passed, 0 failed"
End If
