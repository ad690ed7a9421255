' Creates objects of the server and prints what their attribute bags hold.
Option Explicit

Dim bag, name, value, t
Set bag = CreateObject("Morvelane.KqAttribute")
bag.PutAttribute "Title", "A drawing"
bag.PutAttribute "Scale", 2.5
bag.PutAttribute "Secret", 42, 1   ' hidden: readable by name, not listed

WScript.Echo "ObjectType = " & bag.GetAttribute("ObjectType")
WScript.Echo "ObjectID   = " & bag.GetAttribute("ObjectID", t) & " (type word " & Hex(t) & ")"
WScript.Echo "Visible attributes: " & bag.AttributeCount
For Each name In bag
  WScript.Echo "  " & name & " = " & bag.GetAttribute(name)
Next
WScript.Echo "Hidden Secret = " & bag.GetAttribute("Secret")
