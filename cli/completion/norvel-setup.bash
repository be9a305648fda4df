# bash completion for norvel-setup: its commands, each command's options and their values.
_norvel_setup() {
  local current previous command word
  current=${COMP_WORDS[COMP_CWORD]}
  previous=${COMP_WORDS[COMP_CWORD-1]}
  command=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in
      install | uninstall | status | manifest | verify | repair) command=$word; break ;;
    esac
  done

  case $previous in
    --kind)
      COMPREPLY=($(compgen -W 'client server' -- "$current"))
      return ;;
    --package | --prefix)
      COMPREPLY=($(compgen -d -- "$current"))
      return ;;
    --password-file | --log)
      COMPREPLY=($(compgen -f -- "$current"))
      return ;;
    --dir | --org | --ip | --file-port | --msg-port | --admin | --server-ip | --server-port)
      return ;;
  esac

  local options
  case $command in
    install)
      options='--kind --dir --org --ip --file-port --msg-port --admin --password-file
        --password-stdin --server-ip --server-port --no-autostart --yes --package --prefix --log
        --progress --json --quiet' ;;
    uninstall)
      options='--yes --prefix --files --dir --no-backup --json --quiet' ;;
    status | verify)
      options='--prefix --dir --json --quiet' ;;
    repair)
      options='--prefix --dir --package --log --yes --json --quiet' ;;
    manifest)
      COMPREPLY=($(compgen -d -- "$current"))
      return ;;
    *)
      options='install uninstall status manifest verify repair --package --help --version' ;;
  esac
  COMPREPLY=($(compgen -W "$options" -- "$current"))
}
complete -F _norvel_setup norvel-setup
