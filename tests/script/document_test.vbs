' A scripting client creates the root object, reads its version and its filters, opens a
' source that no filter takes, and saves a document in a format no filter writes: the refusals
' come back as errors, and the file that was to be replaced keeps its contents.
Option Explicit

Dim failures, checks : failures = 0 : checks = 0
Sub Check(ok, what)
  checks = checks + 1
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Dim root, filters, version, doc, descriptor, fso, folder, target, stream, opened, number, text
Set root = CreateObject("Morvelane.KqPelk")
version = root.GetAttribute("Version")
Check version = root.GetAttribute("ProductVersion") & "." & root.GetAttribute("MainRevision") & "." & _
      root.GetAttribute("SubRevision") & "." & root.GetAttribute("BuildNumber"), "the version is its four numbers"
Check Len(version) >= 7, "the version is written out"
Set filters = root.GetChild("Filters")
Check Not (filters Is Nothing), "the root keeps its filters"

On Error Resume Next
root.RemoveAttribute "Version"
number = Err.Number
Err.Clear
On Error GoTo 0
Check number <> 0, "the version is protected"

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.GetSpecialFolder(2) & "\" & fso.GetTempName()
fso.CreateFolder folder
target = folder & "\plan.txt"
Set stream = fso.CreateTextFile(target, True)
stream.Write "old contents"
stream.Close

On Error Resume Next
Set opened = Nothing
Set opened = root.OpenDocument(folder & "\missing.plan")
number = Err.Number
Err.Clear
On Error GoTo 0
Check number <> 0, "a source that cannot be bound is refused"
Check opened Is Nothing, "nothing is opened"

Set doc = CreateObject("Morvelane.KqDocument")
doc.Close
doc.ReleaseDoc
Check doc.GetAttribute("ObjectType") = "KqDocument", "the document names its type"
Set descriptor = CreateObject("Morvelane.KqDescriptor")
descriptor.PutAttribute "SaveFormat", "NoSuchFormat"
On Error Resume Next
root.SaveDocument target, doc, descriptor
number = Err.Number
Err.Clear
On Error GoTo 0
Check number <> 0, "no filter writes the format"
Set stream = fso.OpenTextFile(target)
text = stream.ReadAll
stream.Close
Check text = "old contents", "the file keeps its contents"

Set doc = Nothing
Set descriptor = Nothing
Set filters = Nothing
Set root = Nothing
fso.DeleteFolder folder, True

If failures = 0 Then
  WScript.Echo checks & " passed, 0 failed"
End If
